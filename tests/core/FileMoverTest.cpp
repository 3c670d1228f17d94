/*
 * Checks FileMover::Move under both rename strategies. Each test runs once with the no-replace
 * rename available and once with the interposer reporting it unsupported, so one set of
 * expectations covers both ways. A move to a free name leaves only the target, holding the
 * source's bytes. A move onto an existing name returns false and leaves both files as they were. A
 * missing source throws a runtime_error that carries the system's reason, and nothing is created.
 */
#include "FileMover.h"

#include "../support/FileBytes.h"
#include "../support/QtPrinters.h"
#include "../support/RenameInterposer.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Quorvel::Core;
using namespace Qt::StringLiterals;

// The second way is the one taken where the file system has no rename that
// refuses to replace.
class FileMoverTest : public ::testing::TestWithParam<bool> {
protected:
    // GetParam() true means the no-replace rename may be used, so the interposer marks it
    // unsupported only for the false run.
    void SetUp() override { RenameInterposer::SetUnsupported(!GetParam()); }
    // Restores the switch even after a failed test, so later tests in the process see the normal
    // rename.
    void TearDown() override { RenameInterposer::SetUnsupported(false); }

    QString PathOf(const QString& name) const { return _dir.filePath(name); }

    // A fresh, empty directory for each test, so the check that it is empty after a failed move
    // sees only what that test wrote.
    QTemporaryDir _dir;
};

TEST_P(FileMoverTest, MovesTheFileOrRefusesAnExistingTarget)
{
    WriteBytes(PathOf(u"a.http"_s), "A");
    WriteBytes(PathOf(u"taken.http"_s), "taken");

    EXPECT_TRUE(FileMover::Move(PathOf(u"a.http"_s), PathOf(u"b.http"_s)));
    // entryList sorts by name by default, so the expected list is alphabetical rather than in
    // order of creation.
    EXPECT_EQ(QDir(_dir.path()).entryList(QDir::Files), QStringList({u"b.http"_s, u"taken.http"_s}));
    EXPECT_EQ(ReadBytes(PathOf(u"b.http"_s)), "A");

    // A taken target is refused by returning false, not by throwing as for a missing source.
    EXPECT_FALSE(FileMover::Move(PathOf(u"b.http"_s), PathOf(u"taken.http"_s)));
    EXPECT_EQ(ReadBytes(PathOf(u"b.http"_s)), "A");
    EXPECT_EQ(ReadBytes(PathOf(u"taken.http"_s)), "taken");
}

TEST_P(FileMoverTest, AMissingSourceFailsWithTheReason)
{
    try {
        FileMover::Move(PathOf(u"gone.http"_s), PathOf(u"b.http"_s));
        FAIL() << "moved a file that does not exist";
    } catch (const std::runtime_error& error) {
        // The message quotes both paths in full, then the system's error text after a colon.
        EXPECT_EQ(QString::fromUtf8(error.what()), u"Cannot rename '"_s + PathOf(u"gone.http"_s) + u"' to '"_s
                                                        + PathOf(u"b.http"_s) + u"': No such file or directory"_s);
    }
    EXPECT_TRUE(QDir(_dir.path()).isEmpty());
}

// Gives each run a readable suffix: true becomes NoReplaceRename and false becomes LinkThenUnlink.
INSTANTIATE_TEST_SUITE_P(Ways, FileMoverTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "NoReplaceRename" : "LinkThenUnlink"; });
