/*
 * Checks how InstallerCore::run starts a tool, gathers its output and reports failure. A tool that
 * starts but ends badly raises InstallerFailure with its trimmed output as the message, which
 * failureMessage hands to the tests. A tool that cannot be started raises std::system_error
 * instead. Output of a successful run comes back untrimmed.
 */
#include "fixture.h"
#include "installer_core.h"

#include <gtest/gtest.h>

using namespace fixture;

namespace {

std::string failureMessage(const std::string& tool, const std::vector<std::string>& arguments)
{
    try {
        InstallerCore::run(tool, arguments);
    } catch (const InstallerFailure& e) {
        return e.message;
    }
    ADD_FAILURE() << "no InstallerFailure";
    // Not an empty string, because a silent failure rightly has an empty message.
    return "<none>";
}

TEST(Run, ReturnsBothStreamsInterleavedAndUntrimmed)
{
    // The middle line goes to stderr; gathering the streams separately would lose its place
    // between the other two.
    std::string out = InstallerCore::run("/bin/sh",
                                         {"-c", "printf ' one\\n'; printf 'two\\n' >&2; printf 'three \\n'"});
    EXPECT_EQ(out, " one\ntwo\nthree \n");
}

TEST(Run, PassesArgumentsVerbatim)
{
    // printf reuses "%s|" for each further argument, so the bars mark where arguments end, and the
    // empty one shows as "||".
    std::vector<std::string> arguments = {"%s|", "a b", "'q'", "$HOME", "*", "", "line\nbreak"};
    EXPECT_EQ(InstallerCore::run("/usr/bin/printf", arguments), "a b|'q'|$HOME|*||line\nbreak|");
}

TEST(Run, SilentExitOneGivesEmptyMessage)
{
    EXPECT_EQ(failureMessage("/bin/false", {}), "");
    EXPECT_EQ(failureMessage("/bin/sh", {"-c", "exit 1"}), "");
}

TEST(Run, FailureMessageIsTheTrimmedOutput)
{
    EXPECT_EQ(failureMessage("/bin/sh", {"-c", "printf ' \\n\\tfirst\\n' ; printf 'second  \\r\\n\\n' >&2; exit 3"}),
              "first\nsecond");
    // Unicode spaces count too: no-break space, line separator, ideographic space.
    EXPECT_EQ(failureMessage("/bin/sh", {"-c", "printf '\\302\\240\\342\\200\\250why\\343\\200\\200'; exit 2"}), "why");
}

TEST(Run, OutputBeyondAPipeBufferIsDrained)
{
    // 4 MiB is far more than a pipe holds. A runner that waited for the exit before reading would
    // hang, since the tool blocks on a full pipe.
    const size_t size = 4 * 1024 * 1024;
    std::string out = InstallerCore::run("/bin/sh",
                                         {"-c", "head -c " + std::to_string(size) + " /dev/zero | tr '\\0' a"});
    EXPECT_EQ(out, std::string(size, 'a'));
    EXPECT_EQ(failureMessage("/bin/sh", {"-c", "head -c 1000000 /dev/zero | tr '\\0' b >&2; exit 4"}),
              std::string(1000000, 'b'));
}

TEST(Run, OutputThatIsNotUtf8BecomesEmpty)
{
    // The byte 0xFF never occurs in UTF-8, and C0 80 below is an overlong form. One bad sequence
    // empties the whole text, including the readable "ok".
    EXPECT_EQ(InstallerCore::run("/bin/sh", {"-c", "printf 'ok\\377'"}), "");
    EXPECT_EQ(failureMessage("/bin/sh", {"-c", "printf 'bad \\300\\200'; exit 1"}), "");
}

// Death by a signal counts as failure, and what was printed before it becomes the message.
TEST(Run, KilledToolFails) { EXPECT_EQ(failureMessage("/bin/sh", {"-c", "echo dying; kill -9 $$"}), "dying"); }

TEST(Run, LaunchFailureIsTheSystemsError)
{
    TempDir dir;
    writeFile(dir / "not-executable", "#!/bin/sh\n");
    struct Case {
        std::string tool;
        std::errc code;
        const char* text;
    };
    // A bare name is not looked up on the search path.
    for (const Case& c : {Case{"/nonexistent/tool", std::errc::no_such_file_or_directory, "No such file or directory"},
                          Case{"sh", std::errc::no_such_file_or_directory, "No such file or directory"},
                          Case{(dir / "not-executable").string(), std::errc::permission_denied, "Permission denied"}}) {
        try {
            InstallerCore::run(c.tool, {});
            ADD_FAILURE() << c.tool;
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), c.code) << c.tool;
            // The text is the system's alone, with no tool name or other prefix.
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}

TEST(Run, EnvironmentAndWorkingFolderAreInherited)
{
    ::setenv("VL_RUN_TEST_VALUE", "inherited", 1);
    EXPECT_EQ(InstallerCore::run("/bin/sh", {"-c", "printf %s \"$VL_RUN_TEST_VALUE\""}), "inherited");
    ::unsetenv("VL_RUN_TEST_VALUE");
    EXPECT_EQ(InstallerCore::run("/bin/pwd", {}), fs::current_path().string() + "\n");
}

} // namespace
