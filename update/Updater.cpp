/*
 * Implements the updater executable's two commands: Main parses the command line into Options and
 * runs Apply or Install. Apply checks a downloaded package and reports ready to the program that
 * started it. It then waits for that program to end, extracts the release into a folder named
 * after its version and switches "current" to it. Next it restarts the program with a mark saying
 * whether the update took, then removes the package and old version folders. Install builds a
 * fresh install folder from the newest release in a local releases folder, and both commands log
 * to the install's updater.log.
 */
#include "Updater.h"

#include "Fail.h"
#include "InstallPlatform.h"
#include "PackageArchive.h"
#include "PackageCheck.h"
#include "PendingRelease.h"
#include "ReleaseFeed.h"
#include "TextFile.h"
#include "UpdaterLog.h"
#include "VelopackLocator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace Quorvel::Update {

namespace {

// How long the program may take to end after handing over.
constexpr std::chrono::seconds ExitTimeout{60};

// Keeps command-line mistakes, which Main turns into exit code 2, apart from failures of the work
// itself, which give exit code 1.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};


struct Options {
    QStringList Positional;
    QString Root;
    QString Release;
    // Without --public-key the key built into the updater is used.
    QByteArray PublicKey = VelopackLocator::BuiltInPublicKey();
    // Stays 0 when the option is missing or not a number, which Apply rejects.
    std::int64_t WaitPid = 0;
    bool Restart = false;
    bool Silent = false;
    QString App = u"quorvel"_s;
    QStringList RestartArguments;
};

Options ParseOptions(const QStringList& arguments)
{
    Options options;
    // Index 0 holds the command, so parsing starts at 1. value() advances i past the option's
    // value, so the loop skips that value. An option at the end with no value is a usage error.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const auto value = [&]() -> QString {
            if (++i >= arguments.size())
                throw UsageError(u"%1 needs a value."_s.arg(argument).toStdString());
            return arguments[i];
        };
        // Everything after "--" belongs to the restarted program, even words that start with "--".
        if (argument == u"--"_s) {
            options.RestartArguments = arguments.mid(i + 1);
            break;
        }
        if (argument == u"--root"_s)
            options.Root = value();
        else if (argument == u"--release"_s)
            options.Release = value();
        else if (argument == u"--public-key"_s)
            options.PublicKey = value().toLatin1();
        else if (argument == u"--wait-pid"_s)
            options.WaitPid = value().toLongLong();
        else if (argument == u"--app"_s)
            options.App = value();
        else if (argument == u"--restart"_s)
            options.Restart = true;
        else if (argument == u"--silent"_s)
            options.Silent = true;
        else if (argument.startsWith(u"--"_s))
            throw UsageError(u"Unknown option %1."_s.arg(argument).toStdString());
        else
            options.Positional << argument;
    }
    return options;
}

QString ReadApp(const QString& root)
{
    QFile file(root + u'/' + VelopackLocator::ManifestName);
    if (!file.open(QIODevice::ReadOnly))
        Fail(u"%1 is no install folder: %2"_s.arg(root, file.errorString()));
    // At most 64 KiB is read. A manifest without a string "app" gives an empty name, which then
    // has to pass IsPlainFileName like any other.
    const QString app = QJsonDocument::fromJson(file.read(64 * 1024)).object().value(u"app"_s).toString();
    if (!ReleaseEntry::IsPlainFileName(app))
        Fail(u"The install manifest of %1 names no program."_s.arg(root));
    return app;
}

void WriteManifest(const QString& root, const QString& app)
{
    Core::TextFile::WriteBytes(root + u'/' + VelopackLocator::ManifestName, QJsonDocument(QJsonObject{{u"app"_s, app}}).toJson());
}

// The real paths of what must never be removed: the version that "current"
// names, with its program, and every program that runs, this updater and
// the program it restarted among them.
QStringList InUse(const QString& root, const QString& app)
{
    // canonicalFilePath gives an empty string for a path that does not exist, so a missing
    // "current" adds empty entries that IsInUse skips.
    return InstallPlatform::RunningPrograms() << QFileInfo(root + u"/current"_s).canonicalFilePath()
                                               << QFileInfo(root + u"/current/"_s + app).canonicalFilePath();
}

// Whether folder holds, or is, one of the paths in use, whatever its name says.
bool IsInUse(const QString& folder, const QStringList& inUse)
{
    const QString real = QFileInfo(folder).canonicalFilePath();
    return std::any_of(inUse.begin(), inUse.end(), [&real](const QString& path) {
        // The added slash stops a match across names: for folder 1.2, a path inside 1.20 does not
        // start with "1.2/" and so does not count.
        return !path.isEmpty() && (path == real || path.startsWith(real + u'/'));
    });
}

// Extracts the package into a folder named after its version, beside the
// others, through a temporary folder: the version folder is whole or absent.
void ExtractVersion(const QString& root, const ReleaseEntry& entry, const QString& package, const QString& app)
{
    const QString target = root + u'/' + entry.Version.Text();
    if (QFileInfo::exists(target) && IsInUse(target, InUse(root, app)))
        Fail(u"The folder of %1 is in use."_s.arg(entry.Version.Text()));
    // For version 2.1.0 this is ".2.1.0.partial" in the root. The leading dot and suffix let
    // RemoveOldVersions recognise it as a leftover.
    const QString staging = root + u"/."_s + entry.Version.Text() + u".partial"_s;
    // Clears what an interrupted extraction left under the same name, so extraction starts afresh.
    QDir(staging).removeRecursively();
    if (!QDir().mkpath(staging))
        Fail(u"Cannot create %1."_s.arg(staging));
    try {
        PackageArchive::Extract(package, staging);
        // A package without the program named in the manifest is refused before it can replace
        // anything.
        if (!QFileInfo(staging + u'/' + app).isExecutable())
            Fail(u"The package of %1 holds no program %2."_s.arg(entry.Version.Text(), app));
        // A folder of this version that is not current is left from an attempt that failed.
        QDir(target).removeRecursively();
        // The rename is the one step that makes the version folder appear, so the folder is either
        // whole or absent.
        if (!QDir().rename(staging, target))
            Fail(u"Cannot rename %1 to %2."_s.arg(staging, target));
    } catch (...) {
        QDir(staging).removeRecursively();
        throw;
    }
}

void RemoveOldVersions(const QString& root, const QString& app, const std::optional<SemanticVersion>& previous, UpdaterLog& log)
{
    const QStringList inUse = InUse(root, app);
    // Hidden is needed to list the dot-named staging folders; symbolic links are not listed.
    for (const QFileInfo& folder : QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks)) {
        const std::optional<SemanticVersion> version = SemanticVersion::Parse(folder.fileName());
        // Only versions below the previous current one count as old. With previous 1.4.0, folder
        // 1.3.9 goes, while 1.4.0 and 2.0.0 stay. Without a parsable previous version nothing
        // counts as old.
        const bool old = version && previous && *version < *previous;
        const bool leftover = folder.fileName().startsWith(u'.') && folder.fileName().endsWith(u".partial"_s);
        if (!old && !leftover)
            continue;
        if (IsInUse(folder.filePath(), inUse))
            log.Write(u"Kept %1: it is in use."_s.arg(folder.fileName()));
        else if (QDir(folder.filePath()).removeRecursively())
            log.Write(u"Removed %1."_s.arg(folder.fileName()));
    }
}

void RemoveDownloads(const QString& packages, const ReleaseEntry& entry)
{
    QFile::remove(packages + u'/' + entry.FileName);
    PendingRelease::Remove(packages);
    PendingRelease::RemoveUnfinishedDownloads(packages);
}

int Apply(const Options& options)
{
    // A WaitPid of 0 or below also covers a missing or non-numeric --wait-pid.
    if (options.Root.isEmpty() || options.Release.isEmpty() || options.WaitPid <= 0)
        throw UsageError("apply needs --root, --release and --wait-pid.");
    const QString root = QFileInfo(options.Root).absoluteFilePath();
    UpdaterLog log(root + u'/' + VelopackLocator::LogName);
    std::optional<ReleaseEntry> entry;
    QString app;
    QString package;
    try {
        entry = ReleaseEntry::FromJson(QJsonDocument::fromJson(options.Release.toUtf8()).object());
        log.Write(u"Applying release %1 once process %2 has ended (restart: %3, silent: %4)."_s.arg(
            entry->Version.Text(), QString::number(options.WaitPid), options.Restart ? u"yes"_s : u"no"_s,
            options.Silent ? u"yes"_s : u"no"_s));
        app = ReadApp(root);
        // A release equal to the current one passes here and is later treated as already current;
        // only an older one is refused, so apply does not downgrade.
        if (const auto current = SemanticVersion::Parse(InstallPlatform::CurrentFolder(root)); current && *current > entry->Version)
            Fail(u"Release %1 is older than the current %2."_s.arg(entry->Version.Text(), current->Text()));
        package = root + u'/' + VelopackLocator::PackagesName + u'/' + entry->FileName;
        // Every check before ReportReady ends with exit code 1 while the starting program still
        // waits, so that program sees the updater end before it is ready.
        PackageCheck::VerifyFile(package, *entry, options.PublicKey);
    } catch (const std::runtime_error& error) {
        log.Write(u"Not applied: "_s + QString::fromUtf8(error.what()));
        return 1;
    }
    // From here on the program that started us may end.
    InstallPlatform::ReportReady();
    // If the program is still running after ExitTimeout, nothing has been changed and the package
    // stays.
    if (!InstallPlatform::WaitForExit(options.WaitPid, ExitTimeout)) {
        log.Write(u"Not applied: process %1 is still running."_s.arg(options.WaitPid));
        return 1;
    }

    const QString previousFolder = InstallPlatform::CurrentFolder(root);
    bool applied = false;
    try {
        // Checked again because the package lay on disk during the wait.
        PackageCheck::VerifyFile(package, *entry, options.PublicKey);
        if (previousFolder == entry->Version.Text()) {
            log.Write(u"Release %1 is current already."_s.arg(previousFolder));
        } else {
            ExtractVersion(root, *entry, package, app);
            InstallPlatform::SwitchCurrent(root, entry->Version.Text());
            log.Write(u"Switched from %1 to %2."_s.arg(previousFolder, entry->Version.Text()));
        }
        applied = true;
    } catch (const std::runtime_error& error) {
        log.Write(u"Not applied, %1 stays: "_s.arg(previousFolder) + QString::fromUtf8(error.what()));
    }

    // The program is restarted whether or not the update took. The "failed" mark keeps that
    // restarted run from handing over a pending release and makes UpdateExe::Apply refuse.
    if (options.Restart) {
        const QString program = root + u"/current/"_s + app;
        try {
            InstallPlatform::StartDetached(program, options.RestartArguments, VelopackLocator::RestartMarkName,
                                           applied ? "applied" : "failed");
            log.Write(u"Started %1."_s.arg(program));
        } catch (const std::runtime_error& error) {
            log.Write(QString::fromUtf8(error.what()));
        }
    }
    // Cleanup follows the restart. InUse lists running programs, so the restarted version's folder
    // is kept.
    if (applied) {
        RemoveDownloads(root + u'/' + VelopackLocator::PackagesName, *entry);
        RemoveOldVersions(root, app, SemanticVersion::Parse(previousFolder), log);
    }
    log.Write(u"Done."_s);
    return applied ? 0 : 1;
}

int Install(const Options& options)
{
    // Positional holds the non-option arguments after the command.
    if (options.Positional.size() != 2)
        throw UsageError("install needs the releases folder and the install folder.");
    if (!ReleaseEntry::IsPlainFileName(options.App))
        throw UsageError("--app needs a plain file name.");
    const QString releases = options.Positional[0];
    const QString root = QFileInfo(options.Positional[1]).absoluteFilePath();

    QFile feed(releases + u"/releases.json"_s);
    if (!feed.open(QIODevice::ReadOnly))
        Fail(u"Cannot read %1: %2"_s.arg(feed.fileName(), feed.errorString()));
    const std::optional<ReleaseEntry> entry = ReleaseFeed::Newest(ReleaseFeed::Parse(feed.readAll()));
    if (!entry)
        Fail(u"%1 lists no release."_s.arg(feed.fileName()));
    const QString package = releases + u'/' + entry->FileName;
    PackageCheck::VerifyFile(package, *entry, options.PublicKey);

    // Checked before the log is opened, since the log file would itself make the folder non-empty.
    if (!QDir().mkpath(root) || !QDir(root).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        Fail(u"%1 must be an empty or new folder."_s.arg(root));
    UpdaterLog log(root + u'/' + VelopackLocator::LogName);
    ExtractVersion(root, *entry, package, options.App);
    if (!QDir().mkpath(root + u'/' + VelopackLocator::PackagesName))
        Fail(u"Cannot create the packages folder in %1."_s.arg(root));
    InstallPlatform::SwitchCurrent(root, entry->Version.Text());
    WriteManifest(root, options.App);
    log.Write(u"Installed %1 from %2."_s.arg(entry->Version.Text(), releases));
    std::printf("Installed %s into %s; start %s\n", qPrintable(entry->Version.Text()), qPrintable(root),
                qPrintable(root + u"/current/"_s + options.App));
    return 0;
}

} // namespace

int Updater::Main(const QStringList& arguments)
{
    try {
        const QString command = arguments.value(0);
        // Options are parsed before the command is looked at, so an unknown option is reported
        // even when the command is bad too.
        const Options options = ParseOptions(arguments);
        if (command == u"apply"_s)
            return Apply(options);
        if (command == u"install"_s)
            return Install(options);
        throw UsageError("usage: quorvel-updater apply --root INSTALL --release ENTRY_JSON --public-key KEY --wait-pid PID "
                         "[--restart] [--silent] [-- ARGUMENTS...]\n"
                         "       quorvel-updater install RELEASES_FOLDER INSTALL_FOLDER [--app NAME] [--public-key KEY]");
    } catch (const UsageError& error) {
        // UsageError is caught before std::exception because it derives from it, and its message
        // is printed without the program-name prefix.
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quorvel-updater: %s\n", error.what());
        return 1;
    }
}

} // namespace Quorvel::Update
