#pragma once

#include <QFile>
#include <QString>

namespace Quorvel::Update {

// The updater's own log in the install folder: one timestamped line per
// step, written at once so that a crash keeps what came before.
class UpdaterLog {
public:
    // Starts afresh when the log has grown past a megabyte.
    explicit UpdaterLog(const QString& path);

    void Write(const QString& line);

private:
    QFile _file;
};

} // namespace Quorvel::Update
