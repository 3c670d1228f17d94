/*
 * Implements the release tool: Main reads the command line, and Release packs the program folder,
 * hashes and signs the package, and rewrites releases.json. The package is built as a .partial
 * file and committed under its final name only after the feed has been parsed and the entry
 * signed. A failure before that leaves the feed and any existing package as they were.
 */
#include "ReleaseTool.h"

#include "Fail.h"
#include "PackageArchive.h"
#include "ReleaseEntry.h"
#include "ReleaseFeed.h"
#include "ReleaseSigner.h"
#include "TextFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <cstdio>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace Quorvel::Update {

namespace {

ReleaseEntry Release(const QString& folder, const SemanticVersion& version, const QString& privateKey,
                     const QString& releases, const QString& name)
{
    // Name quorvel and version 1.2.0 give quorvel-1.2.0.zip. A name with a slash or a leading dot
    // fails the plain-name check.
    const QString fileName = name + u'-' + version.Text() + u".zip"_s;
    if (!ReleaseEntry::IsPlainFileName(fileName))
        Fail(u"%1 is no plain file name."_s.arg(fileName));
    if (!QDir().mkpath(releases))
        Fail(u"Cannot create %1."_s.arg(releases));
    const QString package = releases + u'/' + fileName;
    const QString partial = package + u".partial"_s;
    // Pack makes a new archive, so a leftover .partial from an earlier run is removed first.
    QFile::remove(partial);
    PackageArchive::Pack(folder, partial);

    QFile packed(partial);
    if (!packed.open(QIODevice::ReadOnly))
        Fail(u"Cannot read %1: %2"_s.arg(partial, packed.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&packed))
        Fail(u"Cannot read %1: %2"_s.arg(partial, packed.errorString()));
    ReleaseEntry entry{version, fileName, packed.size(), hash.result().toHex(), {}};
    packed.close();
    entry.Signature = ReleaseSigner::Sign(entry, privateKey);

    QList<ReleaseEntry> entries;
    QFile feed(releases + u"/releases.json"_s);
    if (feed.exists()) {
        if (!feed.open(QIODevice::ReadOnly))
            Fail(u"Cannot read %1: %2"_s.arg(feed.fileName(), feed.errorString()));
        entries = ReleaseFeed::Parse(feed.readAll());
        feed.close();
    }
    // Drops any listed entry of the same version, so releasing a version again replaces its entry
    // instead of adding a second one.
    entries.removeIf([&version](const ReleaseEntry& listed) { return listed.Version == version; });
    entries.append(entry);

    Core::TextFile::Commit(partial, package);
    Core::TextFile::WriteBytes(feed.fileName(), ReleaseFeed::Serialize(entries));
    return entry;
}

} // namespace

int ReleaseTool::Main(const QStringList& arguments)
{
    QStringList positional;
    QString name = u"quorvel"_s;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // --name takes the next argument. A --name with nothing after it stays positional, which
        // makes the count wrong and shows the usage.
        if (arguments[i] == u"--name"_s && i + 1 < arguments.size())
            name = arguments[++i];
        else
            positional << arguments[i];
    }
    // value(1) is empty when too few arguments are given, so Parse fails and the usage is shown
    // then too.
    const std::optional<SemanticVersion> version = SemanticVersion::Parse(positional.value(1));
    if (positional.size() != 4 || !version) {
        std::fprintf(stderr, "usage: quorvel-release PROGRAM_FOLDER VERSION PRIVATE_KEY RELEASES_FOLDER [--name NAME]\n"
                             "VERSION is a semantic version such as 1.2.0.\n");
        return 2;
    }
    try {
        const ReleaseEntry entry = Release(positional[0], *version, positional[2], positional[3], name);
        std::printf("%s", QJsonDocument(entry.ToJson()).toJson().constData());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quorvel-release: %s\n", error.what());
        return 1;
    }
}

} // namespace Quorvel::Update
