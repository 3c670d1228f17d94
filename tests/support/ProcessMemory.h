#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

// This process's memory as the kernel counts it, for peak-memory counters
// and checks.
namespace ProcessMemory {

// A field of /proc/self/status in KB, such as "VmRSS:" or "VmHWM:".
inline qint64 StatusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Resets the resident-memory high-water mark, so that each run measures its own.
inline void ResetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace ProcessMemory
