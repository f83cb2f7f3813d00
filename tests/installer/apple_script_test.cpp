// The administrator prompt layer: which sources it accepts, how it decodes
// them, and what a run reports.
#include "fixture.h"
#include "installer_core.h"
#include "ns_apple_script.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using fixture::TempDir;
namespace fs = std::filesystem;

namespace {

// Takes the literal already quoted, so one test can pass raw AppleScript text and another the
// output of appleScriptString.
std::string wrap(const std::string& literal) { return "do shell script " + literal + " with administrator privileges"; }

struct Execution {
    std::optional<std::string> result;
    std::optional<NSAppleScriptErrorInfo> error;
};

// Takes the command through the whole path: quoted, wrapped, parsed and executed. A source that is
// not accepted throws, so a refusal cannot pass for a command that failed.
Execution execute(const std::string& command)
{
    std::unique_ptr<NSAppleScript> script = NSAppleScript::initWithSource(
        wrap(InstallerCore::appleScriptString(command)));
    if (!script)
        throw std::runtime_error("refused");
    Execution run;
    // Start from a filled error, to see that success clears it.
    run.error = NSAppleScriptErrorInfo{"stale", 99};
    std::optional<NSAppleEventDescriptor> result = script->executeAndReturnError(&run.error);
    if (result)
        run.result = result->stringValue.value_or("<none>");
    return run;
}

} // namespace

TEST(AppleScript, RefusesEverySourceButOneAdministratorShellScript)
{
    // Several of these are one small step from the accepted form: a doubled space, a leading
    // blank, a trailing line feed. The one with two endings starts and finishes correctly, so only
    // reading the literal up to its closing quote finds the extra text. Where the text ends in a
    // backslash, that backslash escapes the quote and the literal never closes. The last is built
    // with its size, because a conversion from const char* would stop at the nul.
    const std::vector<std::string> refused = {
        "",
        "display dialog \"hello\"",
        "do shell script \"true\"",
        "do shell script \"true\" with administrator privileges and password \"x\"",
        "do shell script \"true\" with administrator privileges\n",
        " do shell script \"true\" with administrator privileges",
        "do shell script  \"true\" with administrator privileges",
        "do shell script \"a\" & \"b\" with administrator privileges",
        "do shell script \"a\" & (do shell script \"b\") & \"\" with administrator privileges",
        "do shell script true with administrator privileges",
        "do shell script \"unterminated with administrator privileges",
        "do shell script \"bad \\x escape\" with administrator privileges",
        "do shell script \"ends in a backslash\\\" with administrator privileges",
        "tell application \"Finder\" to do shell script \"true\" with administrator privileges",
        "do shell script \"a\" with administrator privileges\" with administrator privileges",
        std::string("do shell script \"nul\0byte\" with administrator privileges",
                    sizeof "do shell script \"nul\0byte\" with administrator privileges" - 1),
    };
    for (const std::string& source : refused)
        EXPECT_FALSE(NSAppleScript::initWithSource(source)) << source;
}

TEST(AppleScript, DecodesTheLiteralsEscapes)
{
    struct Case {
        std::string literal, text;
    };
    const std::vector<Case> cases = {
        {R"("")", ""},
        {R"("plain text")", "plain text"},
        {R"("a\\b")", "a\\b"},
        {R"("say \"hi\"")", "say \"hi\""},
        {R"("\\\"")", "\\\""},
        {R"("one\ntwo")", "one\ntwo"},
        {R"("cr\rtab\t")", "cr\rtab\t"},
        {"\"raw\ttab and raw\nline\"", "raw\ttab and raw\nline"},
        {R"("it's $HOME")", "it's $HOME"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<NSAppleScript> script = NSAppleScript::initWithSource(wrap(c.literal));
        ASSERT_TRUE(script) << c.literal;
        EXPECT_EQ(script->command(), c.text) << c.literal;
    }
}

TEST(AppleScript, EveryQuotedTextComesBackWhole)
{
    std::string every;
    // Starts at 1 because a nul in the source is refused. The counter is an int, as a char could
    // not reach 256 and the loop would not end.
    for (int c = 1; c < 256; ++c)
        every += static_cast<char>(c);
    for (const std::string& text : {every, std::string("\\\\\"\"\n\n\\n"), std::string("'\"'\"'")}) {
        std::unique_ptr<NSAppleScript> script = NSAppleScript::initWithSource(
            wrap(InstallerCore::appleScriptString(text)));
        ASSERT_TRUE(script);
        EXPECT_EQ(script->command(), text);
    }
}

TEST(AppleScript, SuccessGivesStandardOutputWithoutItsLastLineFeed)
{
    // C++ hands printf the two characters \n, which printf turns into a line feed. The output ends
    // in two line feeds and only one is taken off.
    Execution run = execute("printf 'first\\nsecond\\n\\n'; echo ignored >&2");
    EXPECT_EQ(run.result, "first\nsecond\n");
    EXPECT_FALSE(run.error);
    EXPECT_EQ(execute("true").result, "");
}

TEST(AppleScript, AFailingCommandReportsItsStandardErrorAndStatus)
{
    Execution run = execute("echo out; printf 'first reason\\nsecond line\\n' >&2; exit 3");
    EXPECT_FALSE(run.result);
    ASSERT_TRUE(run.error);
    // The "out" on standard output is not part of the message, and the last line feed of standard
    // error is dropped as well.
    EXPECT_EQ(run.error->message, "first reason\nsecond line");
    EXPECT_EQ(run.error->number, 3);
}

TEST(AppleScript, AFailureWithoutWordsStillCarriesAMessage)
{
    Execution run = execute("exit 1");
    ASSERT_TRUE(run.error);
    ASSERT_TRUE(run.error->message);
    EXPECT_FALSE(run.error->message->empty());
}

TEST(AppleScript, LargeOutputOnBothStreamsDoesNotStall)
{
    // Each stream carries far more than a pipe holds. Whichever one were read to its end first,
    // the command would block writing the other, so both must be drained together.
    Execution run = execute(
        "head -c 3000000 /dev/zero | tr '\\0' a; head -c 3000000 /dev/zero | tr '\\0' b >&2; exit 2");
    ASSERT_TRUE(run.error);
    EXPECT_EQ(run.error->message, std::string(3000000, 'b'));
}

TEST(AppleScript, TheCommandRunsAsTheSuperuser)
{
    ASSERT_EQ(::geteuid(), 0u) << "these tests run as root, as CI does";
    EXPECT_EQ(execute("id -u").result, "0");
}

// Without root the command goes through pkexec; a stand-in for it answers as
// the real one does (126 when dismissed, 127 when refused).
class ThroughPkexec : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(::geteuid(), 0u);
        // The mode file is read at each call, so a test changes the answer without mounting again.
        // A mode the script does not name, such as "authorise", falls through to exec, which
        // passes on the command's own output and status.
        fixture::writeFile(
            dir / "pkexec",
            "#!/bin/sh\nmode=$(cat " + (dir / "mode").string() +
                ")\ncase $mode in\n"
                "dismiss) exit 126 ;;\n"
                "refuse) echo 'Error executing command as another user: Not authorized' >&2; exit 127 ;;\n"
                "esac\nexec \"$@\"\n");
        fs::permissions(dir / "pkexec",
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec | fs::perms::group_read |
                            fs::perms::others_read);
        // mkdtemp opens the folder to its owner alone, so the user of the child process could not
        // otherwise reach the script or the mode file.
        fs::permissions(dir.path(), fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
        // A bind mount needs an existing file to cover.
        if (!fs::exists("/usr/bin/pkexec"))
            fixture::writeFile("/usr/bin/pkexec", "");
        ASSERT_EQ(::mount((dir / "pkexec").c_str(), "/usr/bin/pkexec", nullptr, MS_BIND, nullptr), 0);
    }
    // Runs before the member dir is destroyed, so the mount is gone when its source file is
    // removed.
    void TearDown() override { ::umount2("/usr/bin/pkexec", MNT_DETACH); }

    // Runs the command as an ordinary user in a child process; returns what
    // the layer reported, as "result:<text>" or "error:<number>:<message>".
    std::string runAsUser(const std::string& mode, const std::string& command)
    {
        fixture::writeFile(dir / "mode", mode);
        fs::permissions(dir / "mode", fs::perms::others_read, fs::perm_options::add);
        int channel[2];
        if (::pipe(channel) != 0)
            throw std::runtime_error("pipe");
        // A process that gives up root this way cannot take it back, and TearDown still needs it,
        // so a child does the work.
        pid_t child = ::fork();
        if (child == 0) {
            ::close(channel[0]);
            passwd* nobody = ::getpwnam("nobody");
            // The group goes first, because after setuid the process may no longer change it.
            if (!nobody || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
                ::_exit(3);
            std::string report;
            std::unique_ptr<NSAppleScript> script = NSAppleScript::initWithSource(
                wrap(InstallerCore::appleScriptString(command)));
            std::optional<NSAppleScriptErrorInfo> error;
            std::optional<NSAppleEventDescriptor> result = script->executeAndReturnError(&error);
            if (result)
                report = "result:" + result->stringValue.value_or("<none>");
            else
                report = "error:" + std::to_string(error->number) + ":" + error->message.value_or("<none>");
            (void)!::write(channel[1], report.data(), report.size());
            ::_exit(0);
        }
        ::close(channel[1]);
        // The parent has closed its own write end by now; while that stayed open, read would never
        // return 0.
        std::string report;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0)
            report.append(buffer, static_cast<size_t>(n));
        ::close(channel[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        // EXPECT is used because the ASSERT macros return no value and so cannot stand in a
        // function that returns a string.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return report;
    }

    TempDir dir;
};

TEST_F(ThroughPkexec, AnAuthorisedCommandRunsAndReports)
{
    EXPECT_EQ(runAsUser("authorise", "printf 'done\\n'"), "result:done");
    EXPECT_EQ(runAsUser("authorise", "echo why >&2; exit 4"), "error:4:why");
}

TEST_F(ThroughPkexec, ADismissedPromptIsAnErrorWithoutAMessage)
{
    // A bare 126 becomes -128 with the message left unset, whereas a command that fails silently
    // is given some text.
    EXPECT_EQ(runAsUser("dismiss", "true"), "error:-128:<none>");
}

TEST_F(ThroughPkexec, TheCommandsOwnStatus126IsNotADismissal)
{
    // The status equals that of a dismissal, but here the command ran and wrote a reason, so 126
    // alone must not decide.
    EXPECT_EQ(runAsUser("authorise", "echo 'cannot execute' >&2; exit 126"), "error:126:cannot execute");
}

TEST_F(ThroughPkexec, ARefusedAuthorisationCarriesTheSystemsText)
{
    EXPECT_EQ(runAsUser("refuse", "true"), "error:127:Error executing command as another user: Not authorized");
}
