#pragma once

#include <QByteArray>
#include <QtGlobal>

// Sets a variable of the process's environment, or unsets it when value is
// empty, until the end of the scope.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const QByteArray& value)
        : _name(name)
        , _old(qgetenv(name))
        , _wasSet(qEnvironmentVariableIsSet(name))
    {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvironmentVariable()
    {
        if (_wasSet)
            qputenv(_name, _old);
        else
            qunsetenv(_name);
    }

private:
    const char* _name;
    QByteArray _old;
    bool _wasSet;
};
