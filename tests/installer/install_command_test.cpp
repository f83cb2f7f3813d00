// The embedded script and the command line that carries it through the
// administrator prompt to /bin/sh.
#include "embedded_helper.h"
#include "fixture.h"
#include "install_command.h"
#include "installer_core.h"
#include "ns_apple_script.h"
#include "script_harness.h"

#include <gtest/gtest.h>

using namespace script_harness;
using fixture::TempDir;

TEST(EmbeddedHelper, IsTheScriptFileByteForByte)
{
    EXPECT_EQ(EmbeddedHelper::script, fixture::readFile(VL_TEST_INSTALL_SCRIPT));
    EXPECT_TRUE(EmbeddedHelper::script.starts_with("#!/bin/sh\n"));
}

TEST(EmbeddedHelper, CarriesTheInstallersCodeRequirement)
{
    // The line ends on both sides make this match a whole line of the script, not a part of a
    // longer one.
    EXPECT_NE(EmbeddedHelper::script.find(
                  "\nREQUIREMENT='anchor apple generic and certificate leaf[subject.OU] = \"R2D7XKQ4MZ\"'\n"),
              std::string_view::npos);
}

TEST(InstallCommand, QuotesTheScriptAndThePayloadAsSingleWords)
{
    // A single quote inside a word is written as close quote, a double-quoted single quote, open
    // quote. After -c and its script the shell takes the next word as $0, so vl-plugins fills that
    // place, the payload is $1 and the digests follow from $2.
    EXPECT_EQ(install_command::shellCommand("echo 'a'", "/p q/it's", {"d1", "d2"}),
              "/bin/sh -c 'echo '\"'\"'a'\"'\"'' vl-plugins '/p q/it'\"'\"'s' 'd1' 'd2'");
    EXPECT_EQ(install_command::appleScriptSource("a \"b\" \\c\nd"),
              "do shell script \"a \\\"b\\\" \\\\c\\nd\" with administrator privileges");
}

TEST(InstallCommand, TheInstallSourceCarriesTheEmbeddedScript)
{
    const std::vector<std::string> digests = sealDigests(packagedPayload());
    std::unique_ptr<NSAppleScript> script = NSAppleScript::initWithSource(
        install_command::installSource("/A/Payload", digests));
    ASSERT_TRUE(script);
    // The command is read back from the parsed source, so this also shows that the AppleScript
    // escaping of the whole script is undone without loss.
    std::string expected = "/bin/sh -c " + InstallerCore::shellQuote(EmbeddedHelper::script) +
        " vl-plugins '/A/Payload'";
    for (const std::string& digest : digests)
        expected += " '" + digest + "'";
    EXPECT_EQ(script->command(), expected);
}

namespace {

// A folder name with every character the shell or AppleScript treats specially.
const std::string awkward = "it's a \"quoted\" $HOME `id` $(touch /tmp/injected) \\back\\ \\\"slash\n"
                            "line\ttab '; touch /tmp/injected; ' end";

// A source that does not parse throws, which keeps it apart from a command that ran and failed:
// that one gives no result and fills in error.
std::optional<NSAppleEventDescriptor> runThroughThePrompt(const std::string& source,
                                                          std::optional<NSAppleScriptErrorInfo>& error)
{
    std::unique_ptr<NSAppleScript> script = NSAppleScript::initWithSource(source);
    if (!script)
        throw std::runtime_error("refused: " + source);
    return script->executeAndReturnError(&error);
}

} // namespace

TEST(InstallCommand, AnAwkwardPayloadPathReachesTheScriptAsItsOneArgument)
{
    TempDir dir;
    fs::path payload = dir / awkward / "Payload";
    // Prints $0, the argument count and then $1 without a line end, so the result can be compared
    // exactly, including the line break inside the awkward name.
    const std::string probe = "printf '%s\\n' \"$0\" \"$#\"; printf '%s' \"$1\"";
    std::optional<NSAppleScriptErrorInfo> error;
    auto result = runThroughThePrompt(
        install_command::appleScriptSource(install_command::shellCommand(probe, payload, {})), error);
    ASSERT_TRUE(result) << (error && error->message ? *error->message : "");
    EXPECT_EQ(result->stringValue, "vl-plugins\n1\n" + payload.string());
    // This file would exist only if some shell on the way had run part of the path as a command.
    EXPECT_FALSE(fs::exists("/tmp/injected"));
}

TEST(InstallCommand, TheSuiteInstallsFromAnAwkwardPayloadPath)
{
    TempDir dir;
    fs::path payload = dir / awkward / "Payload";
    // A recursive copy makes only the last folder of its target, so the parent has to exist.
    fs::create_directories(payload.parent_path());
    fs::copy(packagedPayload(), payload, fs::copy_options::recursive);

    std::optional<NSAppleScriptErrorInfo> error;
    // The digests come from the packaged payload, not from the copy under the awkward path, so the
    // copy has to match the original to be accepted.
    auto result = runThroughThePrompt(install_command::installSource(payload, sealDigests(packagedPayload())), error);
    ASSERT_TRUE(result) << (error && error->message ? *error->message : "");
    std::vector<fs::path> folders = backupFolders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(result->stringValue, "Installed six plug-ins. Backups: " + folders[0].string());
    for (const std::string& name : bundles)
        EXPECT_EQ(tree(systemFolder / name), tree(payload / name)) << name;
    EXPECT_FALSE(fs::exists("/tmp/injected"));
}

TEST(InstallCommand, TheScriptsRefusalReachesThePromptsCallerAsItsMessage)
{
    // An existing lock folder makes the script believe another run is at work, so it refuses
    // before installing.
    fs::create_directories(lockFolder);
    std::optional<NSAppleScriptErrorInfo> error;
    auto result = runThroughThePrompt(install_command::installSource(packagedPayload(), sealDigests(packagedPayload())),
                                      error);
    EXPECT_FALSE(result);
    ASSERT_TRUE(error && error->message);
    // The prompt hands the message over without its final line end, which lockMessage still has.
    EXPECT_EQ(*error->message + "\n", lockMessage);
    EXPECT_EQ(error->number, 1);
}
