#include "FileMover.h"

#include "Fail.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace Quorvel::Core {

namespace {

[[noreturn]] void FailToRename(const QString& source, const QString& target, int error)
{
    Fail(QStringLiteral("Cannot rename '%1' to '%2': %3").arg(source, target, qt_error_string(error)));
}

} // namespace

bool FileMover::Move(const QString& source, const QString& target)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    if (renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    int error = errno;
    // Where the file system lacks that rename, a new link refuses an existing
    // target just as well; then the old name goes.
    if (error == EINVAL || error == ENOSYS) {
        if (link(from.constData(), to.constData()) == 0) {
            if (unlink(from.constData()) == 0)
                return true;
            error = errno;
            unlink(to.constData());
            FailToRename(source, target, error);
        }
        error = errno;
    }
    if (error == EEXIST)
        return false;
    FailToRename(source, target, error);
}

} // namespace Quorvel::Core
