/*
 * Implements InstallPlatform for Linux with POSIX calls and /proc. Processes start through
 * posix_spawn: CommandLine turns a program and its arguments into an owned argv, SpawnSettings
 * fixes the session, signal state and inherited descriptors, and a caller may add file actions
 * before Spawn runs. StartUpdater and ReportReady form a handshake over a pipe on the updater's
 * standard output, EndUpdater and WaitForExit end or watch a process, and SwitchCurrent and
 * CurrentFolder keep the install's current symbolic link.
 */
#include "InstallPlatform.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace Qt::StringLiterals;

namespace Quorvel::Update {

namespace {

// The updater's whole report; ReportReady writes it without the terminating NUL, and StartUpdater
// compares the start of what it read.
constexpr char ReadyLine[] = "ready\n";

[[noreturn]] void FailWithErrno(const QString& what, int error)
{
    throw std::runtime_error(QString(what + u": "_s + QString::fromLocal8Bit(std::strerror(error))).toStdString());
}

// A NUL-terminated array of C strings that owns its storage.
class CStrings {
public:
    void Add(QByteArray text) { _storage.push_back(std::move(text)); }
    char** Get()
    {
        _pointers.clear();
        for (QByteArray& text : _storage)
            _pointers.push_back(text.data());
        _pointers.push_back(nullptr);
        return _pointers.data();
    }

private:
    std::vector<QByteArray> _storage;
    std::vector<char*> _pointers;
};

CStrings CommandLine(const QString& program, const QStringList& arguments)
{
    CStrings argv;
    argv.Add(QFile::encodeName(program));
    for (const QString& argument : arguments)
        argv.Add(QFile::encodeName(argument));
    return argv;
}

// posix_spawn's settings for a process that outlives this one: its own
// session (no hang-up with our terminal), default signal handling, nothing
// blocked, standard input from /dev/null.
class SpawnSettings {
public:
    SpawnSettings()
    {
        posix_spawn_file_actions_init(&Actions);
        posix_spawnattr_init(&Attributes);
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigfillset(&defaults);
        // An empty mask leaves the new process with no blocked signals, and the full default set
        // resets every handled signal to its default action, whatever this process had set.
        posix_spawnattr_setsigmask(&Attributes, &none);
        posix_spawnattr_setsigdefault(&Attributes, &defaults);
        posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        // posix_spawn runs file actions in the order added: standard input is replaced here, then
        // any dup2 a caller adds, and last the closing that Spawn adds, so a descriptor 1 set by
        // dup2 stays in place.
        posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
    }
    ~SpawnSettings()
    {
        posix_spawn_file_actions_destroy(&Actions);
        posix_spawnattr_destroy(&Attributes);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    pid_t Spawn(const QString& program, CStrings& argv, char** environment)
    {
        // Nothing of ours but standard input, output and error comes along.
        posix_spawn_file_actions_addclosefrom_np(&Actions, 3);
        pid_t id = 0;
        const int error = posix_spawn(&id, QFile::encodeName(program).constData(), &Actions, &Attributes, argv.Get(), environment);
        if (error != 0)
            FailWithErrno(u"%1 could not be started"_s.arg(program), error);
        return id;
    }

    posix_spawn_file_actions_t Actions;
    posix_spawnattr_t Attributes;
};

} // namespace

QString InstallPlatform::ExecutablePath()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    // readlink writes no terminating NUL and truncates silently, so a result that fills the whole
    // buffer may be cut short and counts as a failure.
    if (length <= 0 || length == static_cast<ssize_t>(sizeof path))
        return {};
    return QFile::decodeName(QByteArray(path, length));
}

std::int64_t InstallPlatform::ProcessId()
{
    return getpid();
}

QString InstallPlatform::CurrentFolder(const QString& root)
{
    char target[4096];
    const ssize_t length = readlink(QFile::encodeName(root + u"/current"_s).constData(), target, sizeof target);
    if (length <= 0 || length == static_cast<ssize_t>(sizeof target))
        return {};
    return QFile::decodeName(QByteArray(target, length));
}

void InstallPlatform::SwitchCurrent(const QString& root, const QString& folderName)
{
    // A symbolic link made beside the old one and renamed over it.
    const QByteArray next = QFile::encodeName(root + u"/current.next"_s);
    // Removes a current.next left by an interrupted earlier switch, since symlink refuses an
    // existing name.
    unlink(next.constData());
    if (symlink(QFile::encodeName(folderName).constData(), next.constData()) != 0)
        FailWithErrno(u"Cannot create %1"_s.arg(QFile::decodeName(next)), errno);
    // rename replaces the old current in one step, so a reader never finds it missing; on failure
    // the new link is removed.
    if (rename(next.constData(), QFile::encodeName(root + u"/current"_s).constData()) != 0) {
        const int error = errno;
        unlink(next.constData());
        FailWithErrno(u"Cannot switch %1/current to %2"_s.arg(root, folderName), error);
    }
    // The switch is what a crash must not lose.
    if (const int folder = open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
        // Flushing the folder itself makes the renamed entry durable; when the folder cannot be
        // opened, the switch stands but is not flushed.
        fsync(folder);
        close(folder);
    }
}

std::int64_t InstallPlatform::StartUpdater(const QString& program, const QStringList& arguments, std::chrono::milliseconds readyTimeout)
{
    int pipe[2];
    if (pipe2(pipe, O_CLOEXEC) != 0)
        FailWithErrno(u"Cannot start the updater"_s, errno);
    SpawnSettings settings;
    posix_spawn_file_actions_adddup2(&settings.Actions, pipe[1], 1);
    CStrings argv = CommandLine(program, arguments);
    pid_t id = 0;
    try {
        id = settings.Spawn(program, argv, environ);
    } catch (...) {
        close(pipe[0]);
        close(pipe[1]);
        throw;
    }
    // The parent's write end must be closed so that read returns end of file once the updater
    // exits or closes its output.
    close(pipe[1]);

    QByteArray received;
    const auto deadline = std::chrono::steady_clock::now() + readyTimeout;
    bool ended = false;
    // Reads until the first newline, recomputing the time left on each round; a poll that returns
    // zero means the deadline passed.
    while (!received.contains('\n')) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd watch{pipe[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&watch, 1, static_cast<int>(left.count())) == 0)
            break;
        char buffer[64];
        const ssize_t read = ::read(pipe[0], buffer, sizeof buffer);
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0) {
            ended = true;
            break;
        }
        received.append(buffer, read);
    }
    close(pipe[0]);
    if (received.startsWith(ReadyLine))
        return id;

    // ended stays false on a timeout and also when a complete first line other than ready arrived;
    // either way the updater may still run, so it is killed.
    if (!ended) {
        EndUpdater(id);
        throw std::runtime_error("The updater did not get ready in time.");
    }
    int status = 0;
    while (waitpid(id, &status, 0) < 0 && errno == EINTR) {
    }
    // Follows the shell convention: an updater killed by signal 9 reports 137.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    throw std::runtime_error(u"The updater ended at once, with exit code %1."_s.arg(code).toStdString());
}

void InstallPlatform::EndUpdater(std::int64_t id)
{
    // SIGKILL cannot be caught or ignored; waitpid then collects the process so no zombie remains,
    // retrying when a signal interrupts it.
    kill(static_cast<pid_t>(id), SIGKILL);
    while (waitpid(static_cast<pid_t>(id), nullptr, 0) < 0 && errno == EINTR) {
    }
}

void InstallPlatform::ReportReady()
{
    ssize_t written = write(1, ReadyLine, sizeof ReadyLine - 1);
    static_cast<void>(written);
    // Nobody reads standard output after this; a write to it must not kill us.
    if (const int null = open("/dev/null", O_WRONLY | O_CLOEXEC); null >= 0) {
        dup2(null, 1);
        close(null);
    }
}

void InstallPlatform::StartDetached(const QString& program, const QStringList& arguments, const QByteArray& markName,
                                    const QByteArray& markValue)
{
    CStrings environment;
    const QByteArray prefix = markName + '=';
    // Copies the environment without any existing entry for markName, so it appears exactly once;
    // with markName A, the entry A=0 is dropped while AB=2 stays, as the prefix includes the
    // equals sign.
    for (char** variable = environ; *variable; ++variable) {
        if (!QByteArrayView(*variable).startsWith(prefix))
            environment.Add(QByteArray(*variable));
    }
    environment.Add(markName + '=' + markValue);
    SpawnSettings settings;
    CStrings argv = CommandLine(program, arguments);
    settings.Spawn(program, argv, environment.Get());
}

QStringList InstallPlatform::RunningPrograms()
{
    QStringList programs;
    for (const QString& process : QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        process.toUInt(&number);
        char target[4096];
        // Other users' processes do not show theirs.
        const ssize_t length = number ? readlink(QFile::encodeName(u"/proc/"_s + process + u"/exe"_s).constData(), target, sizeof target) : -1;
        if (length > 0 && length < static_cast<ssize_t>(sizeof target))
            programs << QFile::decodeName(QByteArray(target, length));
    }
    return programs;
}

bool InstallPlatform::WaitForExit(std::int64_t id, std::chrono::milliseconds timeout)
{
    // A pidfd becomes readable when its process ends, so a single poll waits for the exit or the
    // timeout.
    const int handle = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(id), 0));
    if (handle >= 0) {
        pollfd watch{handle, POLLIN, 0};
        int ready;
        while ((ready = poll(&watch, 1, static_cast<int>(timeout.count()))) < 0 && errno == EINTR) {
        }
        close(handle);
        return ready > 0;
    }
    if (errno == ESRCH)
        return true;
    // Without process handles: look every few milliseconds. An ended process
    // that its parent has not collected yet counts as ended.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        QFile stat(u"/proc/%1/stat"_s.arg(id));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        // The name in parentheses may itself hold ')', so the last one is taken; the state letter
        // follows it after one space, and Z or X mean the process has ended.
        const qsizetype nameEnd = line.lastIndexOf(')');
        if (nameEnd < 0 || nameEnd + 2 >= line.size() || line[nameEnd + 2] == 'Z' || line[nameEnd + 2] == 'X')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace Quorvel::Update
