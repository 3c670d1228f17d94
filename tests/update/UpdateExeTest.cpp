/*
 * Tests the messages UpdateExe::Apply throws when it cannot hand over to the updater, using a fake
 * 1.0.0 install. ApplyFailure passes Apply a well-formed release entry whose package does not
 * exist, and returns the text of the runtime_error it throws, or "started". The tests point the
 * locator's updater path at a missing file, at /bin/false, at the real updater, or set a failed
 * restart mark.
 */
#include "UpdateExe.h"

#include "ReleaseFixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace Qt::StringLiterals;
using namespace Quorvel::Update;

namespace {

std::string ApplyFailure(const VelopackLocator& locator)
{
    // The values only need to pass FromJson's format checks: 64 hex digits for the hash and a
    // 64-byte signature in Base64. Nothing ever verifies them.
    const ReleaseEntry release = ReleaseEntry::FromJson({
        {u"version"_s, u"2.0.0"_s},
        {u"file"_s, u"quorvel-2.0.0.zip"_s},
        {u"size"_s, 10},
        {u"sha256"_s, QString(64, u'0')},
        {u"signature"_s, QString::fromLatin1(QByteArray(64, 's').toBase64())},
    });
    try {
        UpdateExe::Apply(locator, release, false, locator.ProcessId, true, {});
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "started";
}

TEST(UpdateExe, ApplyFailsWhenTheUpdaterCannotStartOrEndsAtOnce)
{
    ReleaseFixture fixture;
    VelopackLocator locator = fixture.FakeInstall(u"1.0.0"_s, u"install"_s);

    // A fake install has no updater binary, so starting it fails with the system's "No such file
    // or directory" text.
    locator.UpdaterPath = fixture.Path(u"install/1.0.0/quorvel-updater"_s);
    EXPECT_EQ(ApplyFailure(locator), fixture.Path(u"install/1.0.0/quorvel-updater"_s).toStdString()
                                         + " could not be started: No such file or directory");

    // /bin/false exits with code 1 at once, which Apply reports as an updater that ended at once.
    locator.UpdaterPath = u"/bin/false"_s;
    EXPECT_EQ(ApplyFailure(locator), "The updater ended at once, with exit code 1.");

    // The real updater refuses a package that is not there, before it reports ready.
    locator.UpdaterPath = QStringLiteral(QUORVEL_UPDATER);
    EXPECT_EQ(ApplyFailure(locator), "The updater ended at once, with exit code 1.");
}

TEST(UpdateExe, ARunStartedAfterAFailedUpdateAppliesNone)
{
    ReleaseFixture fixture;
    VelopackLocator locator = fixture.FakeInstall(u"1.0.0"_s, u"install"_s);
    // With the restart mark "failed", Apply refuses before starting anything, even though
    // /bin/true would start and exit 0.
    locator.RestartMark = "failed";
    locator.UpdaterPath = u"/bin/true"_s;
    EXPECT_EQ(ApplyFailure(locator), "An update failed just before this start; the next start tries again.");
}

} // namespace
