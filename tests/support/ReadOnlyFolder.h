#pragma once

#include "AsNobody.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

#include <sys/stat.h>

// Makes a folder read-only for one scope, for whoever runs the test (see
// AsNobody): the folder's ancestors must let others in and its files be
// writable by all for the test to reach them.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder)
        : _folder(QFile::encodeName(folder))
    {
        chmod(_folder.constData(), 0555);
        _identity.emplace();
    }
    ~ReadOnlyFolder()
    {
        _identity.reset();
        chmod(_folder.constData(), 0755);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    QByteArray _folder;
    std::optional<AsNobody> _identity;
};
