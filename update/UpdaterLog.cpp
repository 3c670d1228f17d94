/*
 * Appends timestamped UTF-8 lines to the updater's log, flushing each one, and uses standard error
 * when the file cannot take them.
 */
#include "UpdaterLog.h"

#include <QDateTime>

#include <cstdio>

namespace Quorvel::Update {

UpdaterLog::UpdaterLog(const QString& path)
    : _file(path)
{
    // QFile::size gives 0 for a missing file, so a new log opens in append mode.
    const bool tooLong = _file.size() > 1024 * 1024;
    _file.open(QIODevice::WriteOnly | QIODevice::Text | (tooLong ? QIODevice::Truncate : QIODevice::Append));
}

void UpdaterLog::Write(const QString& line)
{
    const QByteArray text = (QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + u' ' + line + u'\n').toUtf8();
    // Without the log file the lines go to standard error.
    if (!_file.isOpen() || _file.write(text) != text.size() || !_file.flush())
        std::fputs(text.constData(), stderr);
}

} // namespace Quorvel::Update
