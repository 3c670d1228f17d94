#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/mount.h>

// Mounts a tmpfs of a few pages on a folder for one scope, so that writing
// there runs out of space for real. Mounted() is false where the test may not
// mount (no CAP_SYS_ADMIN).
class SmallTmpfs {
public:
    SmallTmpfs(const QString& folder, int kilobytes)
        : _folder(QFile::encodeName(folder))
    {
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
        _mounted = mount("tmpfs", _folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
    }
    ~SmallTmpfs()
    {
        if (_mounted)
            umount2(_folder.constData(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool Mounted() const { return _mounted; }

private:
    QByteArray _folder;
    bool _mounted = false;
};
