#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

// Makes a folder read-only for one scope. Root ignores folder permissions, so
// for root this thread also takes nobody's file-system identity meanwhile:
// the folder's ancestors must let others in and its files be writable by all
// for the test to reach them.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder)
        : _folder(QFile::encodeName(folder))
    {
        chmod(_folder.constData(), 0555);
        if (_asNobody) {
            setfsgid(Nobody);
            setfsuid(Nobody);
        }
    }
    ~ReadOnlyFolder()
    {
        if (_asNobody) {
            setfsuid(0);
            setfsgid(0);
        }
        chmod(_folder.constData(), 0755);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    static constexpr unsigned Nobody = 65534;

    QByteArray _folder;
    const bool _asNobody = geteuid() == 0;
};
