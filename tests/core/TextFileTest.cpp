/*
 * Checks TextFile. Read decodes by byte order mark and accepts only a regular file, and Decode
 * turns each bad code unit into U+FFFD. Write, CreateNew and Commit replace or create files and
 * leave the old file and the folder listing as they were on failure. The write tests run under
 * both settings of UnnamedFileInterposer, so the unnamed-file path and the named-temporary
 * fallback are both exercised. Failures are checked by the exact message of the std::runtime_error
 * thrown. One test spawns a save child that stops itself at chosen system calls and is killed
 * there.
 */
#include "TextFile.h"

#include "../support/AsNobody.h"
#include "../support/FileBytes.h"
#include "../support/FileSizeLimit.h"
#include "../support/QtPrinters.h"
#include "../support/ReadOnlyFolder.h"
#include "../support/SmallTmpfs.h"
#include "../support/UnnamedFileInterposer.h"

#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <future>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;

using namespace Quorvel::Core;
using namespace Qt::StringLiterals;

TEST(TextFile, DecodesByByteOrderMark)
{
    // The text mixes two- and three-byte UTF-8, a character outside the BMP and CRLF. Every
    // encoding must therefore carry multi-unit characters and keep the line end as written.
    const QString text = u"GET https://h/é?q=€ 😀\r\n"_s;
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The encoder is built without the write-mark flag, so each case prepends its mark by hand.
    auto encode = [&](QStringConverter::Encoding encoding) {
        return QByteArray(QStringEncoder(encoding).encode(text));
    };
    // Every row must decode to the same text; the first row shows that unmarked bytes are read as
    // UTF-8.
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

// The expected texts show one U+FFFD per invalid code unit. A UTF-8-encoded surrogate gives three,
// and two UTF-16 highs followed by a low give one U+FFFD and then the pair. Leftover bytes too few
// for a whole unit give a single U+FFFD.
TEST(TextFile, EachInvalidCodeUnitBecomesOneReplacementCharacter)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
    };
    // An explicit size is needed because the byte strings contain NUL bytes, which would end a C
    // string early.
    const auto b = [](const char* bytes, qsizetype size) { return QByteArray(bytes, size); };
    const Case cases[] = {
        {"empty", QByteArray(), QString()},
        {"UTF-8 bad and cut-off bytes", b("a\xFF" "b\xC3", 4), u"a\uFFFDb\uFFFD"_s},
        {"UTF-8 sequence cut by a letter", b("\xF0\x9F\x98y", 4), u"\uFFFD\uFFFD\uFFFDy"_s},
        {"UTF-8 encoded surrogate", b("\xED\xA0\x80", 3), u"\uFFFD\uFFFD\uFFFD"_s},
        // Only the first mark is taken off; a second one is text.
        {"UTF-8 second mark", b("\xEF\xBB\xBF\xEF\xBB\xBFx", 7), u"\uFEFFx"_s},
        {"UTF-16 LE lone high surrogate", b("\xFF\xFE\x00\xD8\x41\x00", 6), u"\uFFFDA"_s},
        {"UTF-16 LE lone low surrogate", b("\xFF\xFE\x00\xDC\x41\x00", 6), u"\uFFFDA"_s},
        {"UTF-16 LE two highs then a low", b("\xFF\xFE\x3D\xD8\x3D\xD8\x00\xDE", 8), u"\uFFFD\U0001F600"_s},
        {"UTF-16 LE high surrogate at the end", b("\xFF\xFE\x41\x00\x3D\xD8", 6), u"A\uFFFD"_s},
        {"UTF-16 LE mark and one byte", b("\xFF\xFE\x41", 3), u"\uFFFD"_s},
        {"UTF-16 LE high surrogate and one byte", b("\xFF\xFE\x3D\xD8\x00", 5), u"\uFFFD\uFFFD"_s},
        {"UTF-16 LE second mark", b("\xFF\xFE\xFF\xFE\x41\x00", 6), u"\uFEFFA"_s},
        {"UTF-32 BE second mark", b("\x00\x00\xFE\xFF\x00\x00\xFE\xFF", 8), u"\uFEFF"_s},
        {"UTF-16 BE lone low surrogate", b("\xFE\xFF\xDC\x00\x00\x41", 6), u"\uFFFDA"_s},
        {"UTF-16 BE mark and one byte", b("\xFE\xFF\x41", 3), u"\uFFFD"_s},
        {"UTF-32 LE surrogate code point", b("\xFF\xFE\x00\x00\x00\xD8\x00\x00", 8), u"\uFFFD"_s},
        {"UTF-32 LE above U+10FFFF", b("\xFF\xFE\x00\x00\x61\x00\x0C\x08", 8), u"\uFFFD"_s},
        {"UTF-32 LE 0x110000 and 0xFFFFFFFF", b("\xFF\xFE\x00\x00\x00\x00\x11\x00\xFF\xFF\xFF\xFF", 12),
         u"\uFFFD\uFFFD"_s},
        {"UTF-32 LE one byte", b("\xFF\xFE\x00\x00\x41", 5), u"\uFFFD"_s},
        {"UTF-32 LE three bytes", b("\xFF\xFE\x00\x00\x41\x00\x00", 7), u"\uFFFD"_s},
        {"UTF-32 LE letter and two bytes", b("\xFF\xFE\x00\x00\x41\x00\x00\x00\x42\x00", 10), u"A\uFFFD"_s},
        {"UTF-32 BE surrogate and emoji", b("\x00\x00\xFE\xFF\x00\x00\xDF\xFF\x00\x01\xF6\x00", 12),
         u"\uFFFD\U0001F600"_s},
        {"UTF-32 BE two bytes", b("\x00\x00\xFE\xFF\x00\x41", 6), u"\uFFFD"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Decode is called on the bytes directly, without a file.
        EXPECT_EQ(TextFile::Decode(c.bytes), c.text);
    }
}

namespace {

// The message of the std::runtime_error that action throws, or "(no failure)".
template <typename Action>
QString FailureOf(Action action)
{
    // Only std::runtime_error is caught; any other exception escapes and fails the test.
    try {
        action();
    } catch (const std::runtime_error& error) {
        return QString::fromUtf8(error.what());
    }
    return u"(no failure)"_s;
}

} // namespace

namespace {

// Each write test runs twice: on a file system with unnamed files and on one
// without, where a save falls back to a named temporary file.
class TextFileWrite : public ::testing::TestWithParam<bool> {
protected:
    // Under NamedFallback the interposer reports unnamed files as unsupported. TearDown resets
    // this so that later tests see the default.
    void SetUp() override { UnnamedFileInterposer::SetUnsupported(!UnnamedFiles()); }
    void TearDown() override { UnnamedFileInterposer::SetUnsupported(false); }

    bool UnnamedFiles() const { return GetParam(); }
};

// The empty prefix leaves the suite named TextFileWrite, and the lambda gives each parameter a
// readable suffix.
INSTANTIATE_TEST_SUITE_P(, TextFileWrite, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "UnnamedFiles" : "NamedFallback"; });

QStringList Entries(const QString& folder)
{
    // Hidden and System are included, so a dot-named temporary file or a dangling link would show.
    // QDir::Files alone would miss both.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// Returns the permission bits with setuid, setgid and sticky (07777), without the file type. stat
// follows links, so a link's path reports its target. A failed stat is recorded as an expectation
// failure and yields 0.
mode_t Mode(const QString& path)
{
    struct stat status {};
    EXPECT_EQ(stat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & 07777;
}

} // namespace

TEST_P(TextFileWrite, WriteReplacesTheFileAsUtf8WithoutMark)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"r.http"_s);
    // The old content is longer than the new, so a write that kept the old length would leave a
    // tail behind.
    WriteBytes(path, QByteArray("old content that is longer than the new one"));
    // The count is compared before and after, so only refusals made during this Write are counted.
    const int refusedBefore = UnnamedFileInterposer::Refused();
    TextFile::Write(path, u"né\r\n"_s);
    EXPECT_EQ(ReadBytes(path), QByteArray("n\xC3\xA9\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({u"r.http"_s}));
    // The fallback really ran.
    EXPECT_EQ(UnnamedFileInterposer::Refused() > refusedBefore, !UnnamedFiles());
}

TEST_P(TextFileWrite, ALinkIsFollowedAndStaysALinkAndTheModeIsKept)
{
    QTemporaryDir dir;
    const QString real = dir.filePath(u"real.http"_s);
    const QString link = dir.filePath(u"link.http"_s);
    WriteBytes(real, QByteArray("old"));
    ASSERT_EQ(chmod(QFile::encodeName(real).constData(), 0640), 0);
    // The link's target is relative, so it resolves to real.http inside the same folder.
    ASSERT_EQ(symlink("real.http", QFile::encodeName(link).constData()), 0);
    TextFile::Write(link, u"new"_s);
    // link.http is still a link to real.http: the save went through it and did not put a regular
    // file in its place.
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), real);
    EXPECT_EQ(ReadBytes(real), QByteArray("new"));
    EXPECT_EQ(Mode(real), 0640u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System), QStringList({u"link.http"_s, u"real.http"_s}));
}

TEST_P(TextFileWrite, AFileTheProgramMayNotWriteIsRefusedAndKept)
{
    // The folder lets anyone make and rename files: only the file's own mode
    // stands in the way.
    QTemporaryDir dir;
    // A folder open to everyone leaves the file's 0444 mode as the only thing that can refuse the
    // write.
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const QString path = dir.filePath(u"r.http"_s);
    WriteBytes(path, QByteArray("keep me"));
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0444), 0);
    ASSERT_EQ(symlink("r.http", QFile::encodeName(dir.filePath(u"link.http"_s)).constData()), 0);
    // Both the file and a link to it must be refused with the message naming the path as given.
    for (const QString& name : {u"r.http"_s, u"link.http"_s}) {
        SCOPED_TRACE(name.toStdString());
        QString failure;
        {
            // The other identity lasts only for the write, so the checks after the block run with
            // the test's own rights.
            const AsNobody nobody;
            failure = FailureOf([&] { TextFile::Write(dir.filePath(name), u"new"_s); });
        }
        EXPECT_EQ(failure, QString(u"Cannot write '"_s + dir.filePath(name) + u"': Permission denied"_s));
        EXPECT_EQ(ReadBytes(path), QByteArray("keep me"));
        EXPECT_EQ(Mode(path), 0444u);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::System), QStringList({u"link.http"_s, u"r.http"_s}));
    }
}

TEST_P(TextFileWrite, WriteRefusesAnUnpairedSurrogateAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"r.http"_s);
    WriteBytes(path, QByteArray("keep me"));
    QString text = u"ab"_s;
    // Gives "a", then a lone high surrogate, then "b".
    text.insert(1, QChar(0xD800));
    try {
        TextFile::Write(path, text);
        FAIL() << "a lone surrogate was written";
    } catch (const std::runtime_error& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(u"U+D800"_s)) << error.what();
    }
    // Refusing the text must happen before the old file is touched.
    EXPECT_EQ(ReadBytes(path), QByteArray("keep me"));
}

namespace {

// A plain file, one with a second name, and the name of a file to create,
// in folder: writing too much text to each must fail with the system's
// reason and leave every file as it was.
class TooLargeWrites {
public:
    // Gives linked.http a second name, so the size failure is also checked on a file that is
    // written in place, as AFileWithOtherNamesIsWrittenInPlace shows for files with other names.
    explicit TooLargeWrites(const QString& folder)
        : _folder(folder)
        , _path(folder + u"/r.http"_s)
        , _linked(folder + u"/linked.http"_s)
        , _created(folder + u"/new.http"_s)
    {
        WriteBytes(_path, QByteArray("keep me"));
        WriteBytes(_linked, QByteArray("keep me too"));
        EXPECT_EQ(link(QFile::encodeName(_linked).constData(), QFile::encodeName(folder + u"/other name"_s).constData()), 0);
    }

    void ExpectEachFailsWith(const QString& reason) const
    {
        // 100000 one-byte characters, far past the 4096-byte size limit used below.
        const QString big(100000, u'x');
        EXPECT_EQ(FailureOf([&] { TextFile::Write(_path, big); }), u"Cannot write '"_s + _path + u"': "_s + reason);
        EXPECT_EQ(FailureOf([&] { TextFile::Write(_linked, big); }), u"Cannot write '"_s + _linked + u"': "_s + reason);
        EXPECT_EQ(FailureOf([&] { TextFile::CreateNew(_created, big); }), u"Cannot create '"_s + _created + u"': "_s + reason);
    }

    void ExpectNothingChanged() const
    {
        EXPECT_EQ(ReadBytes(_path), QByteArray("keep me"));
        EXPECT_EQ(ReadBytes(_linked), QByteArray("keep me too"));
        // new.http must be absent, so a failed CreateNew leaves no file behind.
        EXPECT_EQ(QDir(_folder).entryList(QDir::Files), QStringList({u"linked.http"_s, u"other name"_s, u"r.http"_s}));
    }

private:
    QString _folder;
    QString _path;
    QString _linked;
    QString _created;
};

} // namespace

TEST_P(TextFileWrite, AWriteCutByTheFileSizeLimitNamesTheReasonAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    // The files are set up before the limit applies, so their own writes are not cut.
    const TooLargeWrites writes(dir.path());
    {
        // The limit lasts only for this block and is lifted before the checks.
        const FileSizeLimit limit(4096);
        writes.ExpectEachFailsWith(u"File too large"_s);
    }
    writes.ExpectNothingChanged();
}

TEST_P(TextFileWrite, AFullDiskNamesTheReasonAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const SmallTmpfs disk(dir.path(), 64);
    // Mounting can be refused where the test runs; the test is then skipped rather than failed.
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a file system is not permitted here";
    const TooLargeWrites writes(dir.path());
    writes.ExpectEachFailsWith(u"No space left on device"_s);
    writes.ExpectNothingChanged();
}

TEST_P(TextFileWrite, AFileWithOtherNamesIsWrittenInPlace)
{
    // A new file renamed over it would leave the other names with the old text.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"r.http"_s);
    const QString other = dir.filePath(u"other.http"_s);
    WriteBytes(path, QByteArray("old text that is longer than the new one"));
    // A second hard link to the same file.
    ASSERT_EQ(link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    TextFile::Write(path, u"new\r\n"_s);
    EXPECT_EQ(ReadBytes(path), QByteArray("new\r\n"));
    // The other name sees the new text, so the same file was rewritten.
    EXPECT_EQ(ReadBytes(other), QByteArray("new\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({u"other.http"_s, u"r.http"_s}));
}

TEST_P(TextFileWrite, AWritableFileInAReadOnlyFolderIsWrittenInPlace)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                      | QFile::ReadOther | QFile::ExeOther));
    const QString path = dir.filePath(u"r.http"_s);
    WriteBytes(path, QByteArray("old text that is longer than the new one"));
    // The file itself stays writable, so once the folder is made read-only only an in-place write
    // can succeed.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther));
    {
        const ReadOnlyFolder readOnly(dir.path());
        EXPECT_EQ(FailureOf([&] { TextFile::Write(path, u"new\r\n"_s); }), u"(no failure)"_s);
    }
    EXPECT_EQ(ReadBytes(path), QByteArray("new\r\n"));
    // Nothing was left behind in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({u"r.http"_s}));
}

TEST_P(TextFileWrite, AnotherUsersWritableFileInAStickyFolderIsWrittenInPlace)
{
    // Anyone may make files here, but only a file's owner may rename over it.
    QTemporaryDir dir;
    // World-writable with the sticky bit set.
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 01777), 0);
    const QString path = dir.filePath(u"r.http"_s);
    WriteBytes(path, QByteArray("old text that is longer than the new one"));
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0666), 0);
    // Only root can run the write under another identity, so that the file belongs to someone
    // else.
    if (geteuid() != 0)
        GTEST_SKIP() << "the file must belong to another user";
    {
        const AsNobody nobody;
        EXPECT_EQ(FailureOf([&] { TextFile::Write(path, u"new\r\n"_s); }), u"(no failure)"_s);
    }
    EXPECT_EQ(ReadBytes(path), QByteArray("new\r\n"));
    // Entries also lists dot-named files, so a hidden temporary file would fail this check.
    EXPECT_EQ(Entries(dir.path()), QStringList({u"r.http"_s}));
}

TEST_P(TextFileWrite, WriteIntoAMissingFolderFailsWithTheReason)
{
    QTemporaryDir dir;
    try {
        TextFile::Write(dir.filePath(u"missing/r.http"_s), u"x"_s);
        FAIL() << "wrote into a missing folder";
    } catch (const std::runtime_error& error) {
        // Only the start of the message is pinned; the reason after it is whatever the system
        // reports.
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(u"Cannot write '"_s)) << error.what();
    }
}

namespace {

// Starts a child process that saves a text of size characters over path and
// stops itself on entering step (see SaveChild.cpp).
pid_t StartSave(const QString& path, qsizetype size, const char* step)
{
    // The byte arrays own the strings and outlive the spawn, and argv points into them with the
    // null terminator that posix_spawn requires.
    QByteArray arguments[] = {QByteArrayLiteral(QUORVEL_SAVE_CHILD), QFile::encodeName(path), QByteArray::number(size), step};
    char* argv[] = {arguments[0].data(), arguments[1].data(), arguments[2].data(), arguments[3].data(), nullptr};
    pid_t child = 0;
    EXPECT_EQ(posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ), 0);
    return child;
}

} // namespace

TEST(TextFile, ASaveKilledBeforeItsNewFileIsNamedLeavesNothingBehind)
{
    // Workspaces are often kept in version control, where a stray temporary
    // file would show up.
    constexpr qsizetype Size = 4 << 20;
    // size-limit expects SIGXFSZ because the child resets that signal to its default action, which
    // ends the process. The other steps stop and are then killed by the test.
    const struct {
        const char* step;
        int signal;
    } cases[] = {
        {"write", SIGKILL},
        {"size-limit", SIGXFSZ},
        {"sync", SIGKILL},
        {"link", SIGKILL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        QTemporaryDir dir;
        const QString path = dir.filePath(u"a.http"_s);
        WriteBytes(path, "old");
        const pid_t child = StartSave(path, Size, c.step);
        int status = 0;
        // WUNTRACED makes waitpid return when the child stops itself with SIGSTOP, not only when
        // it ends.
        ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
        // Only the steps that stop the child enter this branch; size-limit ends without stopping.
        // While stopped the child is mid-save, so the folder must still hold just the old file.
        if (WIFSTOPPED(status)) {
            EXPECT_EQ(Entries(dir.path()), QStringList({u"a.http"_s})) << "while stopped";
            kill(child, SIGKILL);
            ASSERT_EQ(waitpid(child, &status, 0), child);
        }
        // An exit instead of a signal means the named step was never reached.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the save ran to its end";
        EXPECT_EQ(WTERMSIG(status), c.signal);
        EXPECT_EQ(Entries(dir.path()), QStringList({u"a.http"_s}));
        EXPECT_EQ(ReadBytes(path), QByteArray("old"));
    }

    // Left alone, the same child saves.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"a.http"_s);
    WriteBytes(path, "old");
    // The same child with "none" must save normally, so the cases above fail only because of the
    // stop.
    const pid_t child = StartSave(path, Size, "none");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Entries(dir.path()), QStringList({u"a.http"_s}));
    EXPECT_EQ(ReadBytes(path), QByteArray(Size, 'x'));
}

TEST(TextFile, CommitPutsACompleteFileInTheTargetsPlace)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(u"p.zip"_s);
    const QString partial = dir.filePath(u"p.zip.partial"_s);
    WriteBytes(target, "stale");
    WriteBytes(partial, "complete");
    // The partial file's content takes the target's place, and the partial name disappears.
    TextFile::Commit(partial, target);
    EXPECT_EQ(ReadBytes(target), QByteArray("complete"));
    EXPECT_EQ(Entries(dir.path()), QStringList({u"p.zip"_s}));

    // With the partial file gone, a second Commit fails with ENOENT's text under the target's name
    // and leaves the target alone.
    EXPECT_EQ(FailureOf([&] { TextFile::Commit(partial, target); }),
              QString(u"Cannot write '"_s + target + u"': No such file or directory"_s));
    EXPECT_EQ(ReadBytes(target), QByteArray("complete"));
}

TEST(TextFile, CreateNewNeverReplacesAnExistingFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"n.http"_s);
    // The first call creates the file; the second must throw and keep the first content.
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

TEST(TextFile, ReadsOnlyARegularFileAfterFollowingLinks)
{
    QTemporaryDir dir;
    const QByteArray pipe = QFile::encodeName(dir.filePath(u"pipe"_s));
    // The links lead to a named pipe, an endless character device and a folder. None is a regular
    // file.
    ASSERT_EQ(mkfifo(pipe.constData(), 0600), 0);
    WriteBytes(dir.filePath(u"real.http"_s), "GET https://h.test\n");
    const struct {
        const char* name;
        QByteArray target;
    } links[] = {
        {"link to a named pipe", pipe},
        {"link to zero", "/dev/zero"},
        {"link to a folder", QFile::encodeName(dir.path())},
    };
    for (const auto& link : links)
        ASSERT_EQ(symlink(link.target.constData(), QFile::encodeName(dir.filePath(QString::fromUtf8(link.name))).constData()), 0);

    // The pipe itself and each link must fail with the same message.
    for (const QString& name : {u"pipe"_s, u"link to a named pipe"_s, u"link to zero"_s, u"link to a folder"_s}) {
        SCOPED_TRACE(name.toStdString());
        // Run aside, so that a read that blocks on the pipe fails the test
        // instead of hanging it; a writer that comes and goes ends that read.
        auto reading = std::async(std::launch::async, [&] { return TextFile::Read(dir.filePath(name)); });
        // Opening a pipe for writing with O_NONBLOCK succeeds only when a reader waits, and
        // closing it at once gives that blocked reader end of file.
        if (reading.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
            close(open(pipe.constData(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << "the read blocked";
        }
        try {
            // get rethrows any exception raised by the read on the other thread.
            reading.get();
            ADD_FAILURE() << "read something that is not a regular file";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(QString::fromUtf8(error.what()), u"Cannot read '"_s + dir.filePath(name) + u"': it is not a regular file."_s);
        }
    }

    ASSERT_EQ(symlink("real.http", QFile::encodeName(dir.filePath(u"link.http"_s)).constData()), 0);
    // A link to a regular file is followed and read normally.
    EXPECT_EQ(TextFile::Read(dir.filePath(u"link.http"_s)), u"GET https://h.test\n"_s);
}
