#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>

namespace Quorvel::Update {

// Everything of the update layer that differs between operating systems:
// the running executable, the install's "current" entry, and processes.
// Failures throw std::runtime_error.
class InstallPlatform {
public:
    // The running program's file, links resolved.
    static QString ExecutablePath();
    static std::int64_t ProcessId();

    // The name of the version folder that root's "current" entry names, or an
    // empty text when there is none.
    static QString CurrentFolder(const QString& root);
    // Points "current" at folderName in one step: a reader sees the old
    // entry or the new one, never none.
    static void SwitchCurrent(const QString& root, const QString& folderName);

    // Starts the updater in a session of its own and waits, at most
    // readyTimeout, until it reports itself ready (ReportReady); returns its
    // process id. Throws when it cannot be started, ends first, or stays
    // silent that long (it is ended).
    static std::int64_t StartUpdater(const QString& program, const QStringList& arguments, std::chrono::milliseconds readyTimeout);
    // Ends an updater that this process started, at once, and collects it.
    static void EndUpdater(std::int64_t id);
    // Called by the updater once it has checked its arguments and package.
    static void ReportReady();

    // Starts program in a session of its own, with environment variable
    // markName set to markValue, and does not wait for it.
    static void StartDetached(const QString& program, const QStringList& arguments, const QByteArray& markName,
                              const QByteArray& markValue);

    // The program files of the running processes that can be seen, links
    // resolved.
    static QStringList RunningPrograms();

    // True once process id has ended (at once when there is no such
    // process); false when it still runs after timeout.
    static bool WaitForExit(std::int64_t id, std::chrono::milliseconds timeout);
};

} // namespace Quorvel::Update
