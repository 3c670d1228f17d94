/*
 * Tests PackageArchive's Pack and Extract round trip over a real program folder, including nested,
 * hidden, empty and large entries and file modes. Pack refuses symbolic links and stores a
 * hard-linked name as an ordinary file. Extract is fed archives made by WriteRawArchive, which
 * hold entries Pack never writes. It must throw on any such entry and leave nothing outside or
 * inside the target folder.
 */
#include "PackageArchive.h"

#include "RawArchive.h"

#include "../support/FileBytes.h"
#include "../support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using Quorvel::Update::PackageArchive;

namespace {

// lstat reads the entry itself rather than a link target. The mask keeps the permission, set-id
// and sticky bits and drops the file type.
mode_t Permissions(const QString& path)
{
    struct stat status;
    EXPECT_EQ(lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & 07777;
}

TEST(PackageArchive, PacksAndExtractsAProgramFolderWithItsPermissions)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(u"program"_s);
    QDir().mkpath(program + u"/lib/plugins"_s);
    QDir().mkpath(program + u"/empty"_s);
    WriteBytes(program + u"/quorvel"_s, "binary");
    WriteBytes(program + u"/lib/libthing.so.1"_s, QByteArray(200000, 'x'));
    WriteBytes(program + u"/lib/plugins/.hidden"_s, "h");
    // 06777 sets setuid, setgid and read, write and execute for everyone. After extraction 0755 is
    // expected: the execute bits survive, while the set-id bits and write for group and others are
    // dropped.
    chmod(QFile::encodeName(program + u"/quorvel"_s).constData(), 06777);

    PackageArchive::Pack(program, dir.filePath(u"package.zip"_s));
    const QString extracted = dir.filePath(u"extracted"_s);
    QDir().mkpath(extracted);
    PackageArchive::Extract(dir.filePath(u"package.zip"_s), extracted);

    EXPECT_EQ(ReadBytes(extracted + u"/quorvel"_s), "binary");
    EXPECT_EQ(ReadBytes(extracted + u"/lib/libthing.so.1"_s), QByteArray(200000, 'x'));
    EXPECT_EQ(ReadBytes(extracted + u"/lib/plugins/.hidden"_s), "h");
    EXPECT_TRUE(QFileInfo(extracted + u"/empty"_s).isDir());
    // Executable stays executable; set-id, sticky and write for others do not come along.
    EXPECT_EQ(Permissions(extracted + u"/quorvel"_s), 0755u);
}

TEST(PackageArchive, TheReleaseToolMakesNoLinks)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(u"program"_s);
    QDir().mkpath(program);
    WriteBytes(program + u"/libthing.so.1"_s, "library");
    ASSERT_EQ(link(QFile::encodeName(program + u"/libthing.so.1"_s).constData(),
                   QFile::encodeName(program + u"/libthing.so.2"_s).constData()), 0);
    // A second name of a file is packed as a file of its own.
    PackageArchive::Pack(program, dir.filePath(u"hard.zip"_s));
    const QString extracted = dir.filePath(u"extracted"_s);
    QDir().mkpath(extracted);
    PackageArchive::Extract(dir.filePath(u"hard.zip"_s), extracted);
    EXPECT_EQ(ReadBytes(extracted + u"/libthing.so.2"_s), "library");

    // A symbolic link is not packed at all.
    ASSERT_EQ(symlink("libthing.so.1", QFile::encodeName(program + u"/libthing.so"_s).constData()), 0);
    // Pack must throw a message naming the link's full path; finishing without a throw counts as a
    // failure.
    try {
        PackageArchive::Pack(program, dir.filePath(u"link.zip"_s));
        ADD_FAILURE() << "packed a link";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  QString(program + u"/libthing.so is a link; a package holds only files and folders."_s).toStdString());
    }
}

TEST(PackageArchive, RefusesEntriesThatLeadOutOfTheFolderAndEveryLink)
{
    struct Case {
        std::string name;
        std::vector<RawEntry> entries;
        bool zip = false;
    };
    // Only the last case sets zip, which WriteRawArchive receives with the entries.
    const std::vector<Case> cases = {
        {"dot-dot", {{"../outside"}}},
        {"dot-dot inside", {{"bin/../../outside"}}},
        {"absolute", {{"/tmp/quorvel-absolute-entry"}}},
        {"absolute link", {{"lib", AE_IFLNK, "/tmp"}}},
        {"climbing link", {{"bin/lib", AE_IFLNK, "../../outside"}}},
        {"file beneath a link", {{"real", AE_IFDIR}, {"lib", AE_IFLNK, "real"}, {"lib/file"}}},
        {"hard link", {{"hard", AE_IFREG, "/etc/passwd", true}}},
        {"device", {{"null", AE_IFCHR}}},
        // A package holds no link at all, also none that stays inside.
        {"link inside", {{"lib.so.1"}, {"lib.so", AE_IFLNK, "lib.so.1"}}},
        {"chained links", {{"a", AE_IFLNK, "."}, {"b", AE_IFLNK, "a/.."}, {"c", AE_IFLNK, "b/.."}}},
        {"program as a link", {{"a", AE_IFDIR}, {"quorvel", AE_IFLNK, "a/../1.0.0/quorvel"}}},
        {"hard link inside", {{"quorvel"}, {"other", AE_IFREG, "quorvel", true}}},
        {"link in a zip", {{"lib.so.1"}, {"lib.so", AE_IFLNK, "lib.so.1"}}, true},
    };
    for (const auto& [name, entries, zip] : cases) {
        QTemporaryDir dir;
        const QString package = dir.filePath(u"package.zip"_s);
        WriteRawArchive(package, entries, zip);
        // Extracting into a/b means an entry that climbs one or two levels would land in a or in
        // dir, which the listings below would reveal.
        const QString folder = dir.filePath(u"a/b"_s);
        QDir().mkpath(folder);
        EXPECT_THROW(PackageArchive::Extract(package, folder), std::runtime_error) << name;
        // QDir::System also lists links and device nodes, so any entry written by a failed Extract
        // shows up. dir must hold only a and the package, and a only b.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                  QStringList({u"a"_s, u"package.zip"_s}))
            << name;
        EXPECT_EQ(QDir(dir.filePath(u"a"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList({u"b"_s})) << name;
    }
    // The absolute entry must not have been written at its absolute path either.
    EXPECT_FALSE(QFileInfo::exists(u"/tmp/quorvel-absolute-entry"_s));
}

} // namespace
