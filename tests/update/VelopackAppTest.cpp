/*
 * Runs VelopackApp::IsHookInvocation over a table of argument lists, each passed as a real argv
 * would be: the program name first, then the arguments, then a null pointer.
 */
#include "VelopackApp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Quorvel::Update::VelopackApp;

TEST(VelopackApp, RecognisesOnlyAHookArgumentFollowedByAVersion)
{
    // Each case pairs the arguments after the program name with the expected answer. Only a
    // lower-case hook as the first argument, followed by a non-empty version, is accepted.
    const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
        {{"--veloapp-install", "1.0.0"}, true},
        {{"--veloapp-updated", "2.1.0"}, true},
        {{"--veloapp-obsolete", "1.0.0"}, true},
        {{"--veloapp-uninstall", "1.0.0"}, true},
        {{"--squirrel-install", "1.0.0"}, true},
        {{"--squirrel-updated", "1.0.0"}, true},
        {{"--squirrel-obsolete", "1.0.0"}, true},
        {{"--squirrel-uninstall", "1.0.0"}, true},
        {{"--veloapp-install"}, false},
        {{"--veloapp-install", ""}, false},
        {{"--VELOAPP-INSTALL", "1.0.0"}, false},
        {{"file.http", "--veloapp-install", "1.0.0"}, false},
        {{}, false},
    };
    for (const auto& [arguments, expected] : cases) {
        std::vector<std::string> storage = {"quorvel"};
        storage.insert(storage.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : storage)
            argv.push_back(argument.data());
        // argv ends with a null pointer, as main receives it, but argc counts only the strings.
        argv.push_back(nullptr);
        // The message names the first argument, so a failing case can be told apart.
        EXPECT_EQ(VelopackApp::IsHookInvocation(int(storage.size()), argv.data()), expected)
            << (arguments.empty() ? std::string("(none)") : arguments.front());
    }
}
