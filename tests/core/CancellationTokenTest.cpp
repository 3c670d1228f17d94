/*
 * Tests how a CancellationTokenSource and the tokens it hands out work together. Callbacks
 * registered through a token run on Cancel, and the registration object that Register returns
 * decides whether a callback still runs.
 */
#include "CancellationTokenSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Quorvel::Core;

TEST(CancellationTokenTest, CancelRunsEachRegisteredCallbackOnce)
{
    CancellationTokenSource source;
    const CancellationToken token = source.Token();
    int calls = 0;
    auto registration = token.Register([&calls] { ++calls; });
    EXPECT_FALSE(token.IsCancellationRequested());

    source.Cancel();
    // Cancelling a second time must not run the callback again, so calls stays at 1.
    source.Cancel();

    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(token.IsCancellationRequested());
    EXPECT_TRUE(source.IsCancellationRequested());
}

TEST(CancellationTokenTest, RegisteringAfterCancelCallsAtOnce)
{
    CancellationTokenSource source;
    source.Cancel();
    bool called = false;
    auto registration = source.Token().Register([&called] { called = true; });
    EXPECT_TRUE(called);
}

TEST(CancellationTokenTest, ReleasedRegistrationIsNotCalled)
{
    CancellationTokenSource source;
    bool called = false;
    {
        // The registration is destroyed at the end of this block, before Cancel, so its callback
        // must never run.
        auto registration = source.Token().Register([&called] { called = true; });
    }
    source.Cancel();
    EXPECT_FALSE(called);
}

TEST(CancellationTokenTest, DefaultTokenIsNeverCancelled)
{
    // A token built without a source has nothing that can cancel it, so its callback stays
    // uncalled.
    const CancellationToken token;
    bool called = false;
    auto registration = token.Register([&called] { called = true; });
    EXPECT_FALSE(token.IsCancellationRequested());
    EXPECT_FALSE(called);
}

TEST(CancellationTokenTest, CancelFromAnotherThreadReachesTheCallback)
{
    CancellationTokenSource source;
    std::atomic<bool> called = false;
    auto registration = source.Token().Register([&called] { called = true; });
    // join ends the cancelling thread before the checks, so called is read only after Cancel has
    // returned on that thread.
    std::thread([&source] { source.Cancel(); }).join();
    EXPECT_TRUE(called);
    EXPECT_TRUE(source.Token().IsCancellationRequested());
}
