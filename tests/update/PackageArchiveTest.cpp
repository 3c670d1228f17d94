#include "PackageArchive.h"

#include "RawArchive.h"

#include "../support/FileBytes.h"
#include "../support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using Quorvel::Update::PackageArchive;

namespace {

mode_t Permissions(const QString& path)
{
    struct stat status;
    EXPECT_EQ(lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & 07777;
}

TEST(PackageArchive, PacksAndExtractsAProgramFolderWithItsLinksAndPermissions)
{
    QTemporaryDir dir;
    const QString program = dir.filePath(u"program"_s);
    QDir().mkpath(program + u"/lib/plugins"_s);
    WriteBytes(program + u"/quorvel"_s, "binary");
    WriteBytes(program + u"/lib/libthing.so.1"_s, QByteArray(200000, 'x'));
    WriteBytes(program + u"/lib/plugins/.hidden"_s, "h");
    chmod(QFile::encodeName(program + u"/quorvel"_s).constData(), 06777);
    QFile::link(u"libthing.so.1"_s, program + u"/lib/libthing.so"_s);
    QFile::link(u"../quorvel"_s, program + u"/lib/program"_s);

    PackageArchive::Pack(program, dir.filePath(u"package.zip"_s));
    const QString extracted = dir.filePath(u"extracted"_s);
    QDir().mkpath(extracted);
    PackageArchive::Extract(dir.filePath(u"package.zip"_s), extracted);

    EXPECT_EQ(ReadBytes(extracted + u"/quorvel"_s), "binary");
    EXPECT_EQ(ReadBytes(extracted + u"/lib/libthing.so.1"_s), QByteArray(200000, 'x'));
    EXPECT_EQ(ReadBytes(extracted + u"/lib/plugins/.hidden"_s), "h");
    EXPECT_EQ(QFileInfo(extracted + u"/lib/libthing.so"_s).symLinkTarget(), extracted + u"/lib/libthing.so.1"_s);
    EXPECT_EQ(QFileInfo(extracted + u"/lib/program"_s).symLinkTarget(), extracted + u"/quorvel"_s);
    // Executable stays executable; set-id, sticky and write for others do not come along.
    EXPECT_EQ(Permissions(extracted + u"/quorvel"_s), 0755u);
}

TEST(PackageArchive, RefusesEntriesThatLeadOutOfTheFolder)
{
    const std::vector<std::pair<std::string, std::vector<RawEntry>>> cases = {
        {"dot-dot", {{"../outside"}}},
        {"dot-dot inside", {{"bin/../../outside"}}},
        {"absolute", {{"/tmp/quorvel-absolute-entry"}}},
        {"absolute link", {{"lib", AE_IFLNK, "/tmp"}}},
        {"climbing link", {{"bin/lib", AE_IFLNK, "../../outside"}}},
        {"file beneath a link", {{"real", AE_IFDIR}, {"lib", AE_IFLNK, "real"}, {"lib/file"}}},
        {"hard link", {{"hard", AE_IFREG, "/etc/passwd", true}}},
        {"device", {{"null", AE_IFCHR}}},
    };
    for (const auto& [name, entries] : cases) {
        QTemporaryDir dir;
        const QString package = dir.filePath(u"package.zip"_s);
        WriteRawArchive(package, entries);
        const QString folder = dir.filePath(u"a/b"_s);
        QDir().mkpath(folder);
        EXPECT_THROW(PackageArchive::Extract(package, folder), std::runtime_error) << name;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                  QStringList({u"a"_s, u"package.zip"_s}))
            << name;
        EXPECT_EQ(QDir(dir.filePath(u"a"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList({u"b"_s})) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(u"/tmp/quorvel-absolute-entry"_s));
}

} // namespace
