/*
 * Checks InstallerCore's text helpers against tables of inputs and expected results: quoting for
 * the shell and for AppleScript, comparing versions, choosing the JSON object to read, and the
 * fixed names and signing constants. Shell quoting also makes a round trip through a real /bin/sh
 * with random texts. The tests share no state, so a new case is usually one more row.
 */
#include "fixture.h"
#include "installer_core.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <random>

namespace {

TEST(ShellQuote, Cases)
{
    // Single quotes keep everything literal except a single quote. That one closes the text,
    // stands alone in double quotes, and opens the text again: it's becomes 'it', "'" and 's'
    // joined. An empty text still needs '' or the argument would vanish.
    const std::pair<std::string, std::string> cases[] = {
        {"", "''"},
        {"'", "''\"'\"''"},
        {"it's", "'it'\"'\"'s'"},
        {"a b", "'a b'"},
        {"$HOME \\ \"x\" `id`\n", "'$HOME \\ \"x\" `id`\n'"},
    };
    for (const auto& [input, quoted] : cases)
        EXPECT_EQ(InstallerCore::shellQuote(input), quoted) << input;
}

TEST(ShellQuote, ShellGetsBackTheTextExactly)
{
    // Random texts drawn mostly from the characters a shell treats specially.
    const std::string special = "'\"$\\`!*?[]{}()<>|&;#~= \t\n\r%^-";
    // A fixed seed, so a failing round comes back in the next run.
    std::mt19937 random(20240611);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        size_t length = random() % 40;
        for (size_t i = 0; i < length; ++i) {
            // About half the characters are special, a quarter are letters and a quarter are a
            // two-byte é, which must not be split.
            unsigned pick = random() % 4;
            if (pick == 0)
                text += static_cast<char>('a' + random() % 26);
            else if (pick == 3)
                text += "\xc3\xa9";
            else
                text += special[random() % special.size()];
        }
        // printf %s adds no line feed and leaves its argument uninterpreted, so a difference comes
        // from the quoting or from run, which must keep trailing line feeds.
        std::string result = InstallerCore::run("/bin/sh", {"-c", "printf %s " + InstallerCore::shellQuote(text)});
        ASSERT_EQ(result, text) << "round " << round;
    }
}

TEST(AppleScriptString, Cases)
{
    // Backslash, double quote and line feed are escaped; tab and carriage return stay raw.
    const std::pair<std::string, std::string> cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"\\\"", "\"\\\\\\\"\""}, // backslash + quote -> three backslashes and a quote
        {"a\nb", "\"a\\nb\""},
        {"\\n", "\"\\\\n\""}, // a literal backslash-n stays distinguishable from a line feed
        {"tab\tcr\r", "\"tab\tcr\r\""},
        {"/bin/sh -c 'x' \"y\"", "\"/bin/sh -c 'x' \\\"y\\\"\""},
    };
    for (const auto& [input, quoted] : cases)
        EXPECT_EQ(InstallerCore::appleScriptString(input), quoted) << input;
}

TEST(IsNewer, Cases)
{
    struct Case {
        const char* a;
        const char* b;
        bool newer;
    };
    const Case cases[] = {
        {"0.1.2", "0.1.1", true},
        {"0.2", "0.1.1", true},
        {"0.1.1", "0.1.1", false},
        {"0.1.1.0", "0.1.1", false},
        {"0.1", "0.1.1", false},
        {"1.x", "0.1.1", true},
        {"0..1..1", "0.1.1", false},
        {"0.1.1", "0.1.2", false},
        {"0.1.10", "0.1.9", true},
        {"+0.1.2", "0.1.1", true},
        {"-1", "0", false},
        {"0", "-1", true},
        {"0.1.+2", "0.1.1", true},
        {"0.1.2b", "0.1.1", false}, // "2b" is no number and counts as 0
        {"0.1.99999999999999999999", "0.1.1", false}, // overflow counts as 0
        {"0.1.9223372036854775807", "0.1.1", true},
        {"0.1.-9223372036854775808", "0.1.0", false},
        {"", "", false},
        {"...", "0", false},
        {"1", "", true},
        {"0.0.1", "", true},
        {" 1", "0", false},
        {"0.1.1.1", "0.1.1", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InstallerCore::isNewer(c.a, c.b), c.newer) << c.a << " than " << c.b;
}

TEST(LatestData, TakesAnObjectUnderDataOtherwiseTheRoot)
{
    const struct {
        const char* json;
        const char* expectedMarker;
    } cases[] = {
        {R"({"data":{"m":"inner"},"m":"root"})", "inner"},
        {R"({"data":"text","m":"root"})", "root"},
        {R"({"data":[{"m":"inner"}],"m":"root"})", "root"},
        {R"({"data":null,"m":"root"})", "root"},
        {R"({"m":"root"})", "root"},
    };
    for (const auto& c : cases) {
        rapidjson::Document root;
        root.Parse(c.json);
        const rapidjson::Value& d = InstallerCore::latestData(root);
        // Must come before the lookup, because rapidjson asserts when a missing member is read
        // with [].
        ASSERT_TRUE(d.HasMember("m")) << c.json;
        EXPECT_STREQ(d["m"].GetString(), c.expectedMarker) << c.json;
    }
}

TEST(Constants, NamesTeamAndRequirement)
{
    // The order counts as well as the names: sealDigests returns its results in it.
    const std::vector<std::string> expected = {"VL Six Band EQ.vst3",  "VL Compressor.vst3", "VL Gate.vst3",
                                               "VL Vocal Reverb.vst3", "VL De-Esser.vst3",   "VL Vocal Delay.vst3"};
    EXPECT_EQ(std::vector<std::string>(InstallerCore::names.begin(), InstallerCore::names.end()), expected);
    EXPECT_EQ(InstallerCore::team, "R2D7XKQ4MZ");
    // The requirement repeats the team, so the two must change together.
    EXPECT_EQ(InstallerCore::requirement, "anchor apple generic and certificate leaf[subject.OU] = \"R2D7XKQ4MZ\"");
    EXPECT_EQ(InstallerCore::requirement.size(), 68u);
}

} // namespace
