#include "TextFile.h"

#include "../support/FileBytes.h"
#include "../support/FileSizeLimit.h"
#include "../support/QtPrinters.h"

#include <QDir>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Quorvel::Core;
using namespace Qt::StringLiterals;

TEST(TextFile, DecodesByByteOrderMark)
{
    const QString text = u"GET https://h/é?q=€ 😀\r\n"_s;
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    auto encode = [&](QStringConverter::Encoding encoding) {
        return QByteArray(QStringEncoder(encoding).encode(text));
    };
    const Case cases[] = {
        {"UTF-8 without mark", text.toUtf8()},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + text.toUtf8()},
        {"UTF-16 LE", QByteArray("\xFF\xFE", 2) + encode(QStringConverter::Utf16LE)},
        {"UTF-16 BE", QByteArray("\xFE\xFF", 2) + encode(QStringConverter::Utf16BE)},
        {"UTF-32 LE", QByteArray("\xFF\xFE\x00\x00", 4) + encode(QStringConverter::Utf32LE)},
        {"UTF-32 BE", QByteArray("\x00\x00\xFE\xFF", 4) + encode(QStringConverter::Utf32BE)},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(u"f.http"_s);
        WriteBytes(path, c.bytes);
        EXPECT_EQ(TextFile::Read(path), text);
    }
}

TEST(TextFile, BadBytesBecomeReplacementCharacters)
{
    EXPECT_EQ(TextFile::Decode(QByteArray("a\xFF" "b\xC3", 4)), u"a\uFFFDb\uFFFD"_s);
    // Only the first mark is taken off; a second one is text.
    EXPECT_EQ(TextFile::Decode(QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx")), u"\uFEFFx"_s);
    EXPECT_EQ(TextFile::Decode(QByteArray()), QString());
}

TEST(TextFile, WriteReplacesTheFileAsUtf8WithoutMark)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"r.http"_s);
    WriteBytes(path, QByteArray("old content that is longer than the new one"));
    TextFile::Write(path, u"né\r\n"_s);
    EXPECT_EQ(ReadBytes(path), QByteArray("n\xC3\xA9\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({u"r.http"_s}));
}

TEST(TextFile, WriteRefusesAnUnpairedSurrogateAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"r.http"_s);
    WriteBytes(path, QByteArray("keep me"));
    QString text = u"ab"_s;
    text.insert(1, QChar(0xD800));
    try {
        TextFile::Write(path, text);
        FAIL() << "a lone surrogate was written";
    } catch (const std::runtime_error& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(u"U+D800"_s)) << error.what();
    }
    EXPECT_EQ(ReadBytes(path), QByteArray("keep me"));
}

TEST(TextFile, FailedWriteLeavesTheOldFileWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"r.http"_s);
    WriteBytes(path, QByteArray("keep me"));
    {
        // A file size limit makes the write fail part-way, as a full disk would.
        const FileSizeLimit limit(4096);
        EXPECT_THROW(TextFile::Write(path, QString(100000, u'x')), std::runtime_error);
    }
    EXPECT_EQ(ReadBytes(path), QByteArray("keep me"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({u"r.http"_s}));
}

TEST(TextFile, WriteIntoAMissingFolderFailsWithTheReason)
{
    QTemporaryDir dir;
    try {
        TextFile::Write(dir.filePath(u"missing/r.http"_s), u"x"_s);
        FAIL() << "wrote into a missing folder";
    } catch (const std::runtime_error& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(u"Cannot write '"_s)) << error.what();
    }
}

TEST(TextFile, CreateNewNeverReplacesAnExistingFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"n.http"_s);
    TextFile::CreateNew(path, u"first\n"_s);
    EXPECT_EQ(ReadBytes(path), QByteArray("first\n"));
    EXPECT_THROW(TextFile::CreateNew(path, u"second\n"_s), std::runtime_error);
    EXPECT_EQ(ReadBytes(path), QByteArray("first\n"));
}

TEST(TextFile, ReadingAMissingFileFails)
{
    QTemporaryDir dir;
    EXPECT_THROW(TextFile::Read(dir.filePath(u"none.http"_s)), std::runtime_error);
}
