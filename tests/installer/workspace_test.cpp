// The workspace's running applications and the test for the host, on real
// processes inside the sandbox's own process namespace.
#include "fixture.h"
#include "host_application.h"
#include "ns_workspace.h"
#include "property_list.h"
#include "script_harness.h"

#include <gtest/gtest.h>

using namespace script_harness;
using fixture::TempDir;

namespace {

// The loop reads the workspace's list anew on each call, so a test can ask again after a process
// has started or stopped. The entry is returned as a copy and stays usable once the list is gone;
// an unlisted process gives an empty result, not a failure.
std::optional<NSRunningApplication> find(pid_t pid)
{
    for (const NSRunningApplication& application : NSWorkspace::sharedWorkspace().runningApplications())
        if (application.processIdentifier == pid)
            return application;
    return std::nullopt;
}

// Tests compare with this exact spelling, capitals included; the lookalike test below relies on a
// lower-case variant being refused.
const std::string host = "com.WavesAudio.SuperRack-Performer";

} // namespace

TEST(Workspace, AProcessInAnApplicationBundleIsListedWithItsIdentifier)
{
    TempDir apps;
    // Declared after the folder, so it is destroyed first and the folder is still there while the
    // fake application shuts down. The later tests keep the same order.
    FakeApplication app(apps.path(), "Some Tool.app", "Some Tool", "com.example.some-tool");
    std::optional<NSRunningApplication> found = find(app.pid());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->bundleIdentifier, "com.example.some-tool");
    EXPECT_EQ(found->bundleURL, app.bundle());
    EXPECT_EQ(found->executableURL, app.bundle() / "Contents/MacOS/Some Tool");
}

TEST(Workspace, ABundleWithoutInfoIsListedWithoutIdentifier)
{
    TempDir apps;
    FakeApplication app(apps.path(), "Bare.app", "Bare", "");
    std::optional<NSRunningApplication> found = find(app.pid());
    ASSERT_TRUE(found);
    // The application must still be listed; only its identifier is absent. Code that reads the
    // identifier therefore has to test the optional first.
    EXPECT_FALSE(found->bundleIdentifier);
}

// Covers a folder beside Contents/MacOS, a folder deeper inside it and one outside any application
// bundle. The last expectation adds the test program itself, a live process that must not be
// listed either.
TEST(Workspace, ProcessesOutsideAnApplicationsMacOSFolderAreNotApplications)
{
    TempDir apps;
    FakeApplication resources(apps.path(), "Host.app/Contents/Resources", "helper", "");
    FakeApplication nested(apps.path(), "Host.app/Contents/MacOS/Tools.bundle", "tool", "");
    FakeApplication plain(apps.path(), "bin", "tool", "");
    EXPECT_FALSE(find(resources.pid()));
    EXPECT_FALSE(find(nested.pid()));
    EXPECT_FALSE(find(plain.pid()));
    EXPECT_FALSE(find(::getpid()));
}

TEST(Workspace, TheHostIsRunningWhileItsProcessLives)
{
    TempDir apps;
    // Asked before the start as well, so that the later true can only come from the process
    // started here.
    EXPECT_FALSE(host_application::superRackRunning());
    FakeApplication app(apps.path(), "SuperRack Performer.app", "SuperRack Performer", host);
    EXPECT_TRUE(host_application::superRackRunning());
    // The question follows at once, so the process must already be gone from the list when stop
    // returns.
    app.stop();
    EXPECT_FALSE(host_application::superRackRunning());
}

TEST(Workspace, TheHostIsKnownByItsIdentifierNotItsName)
{
    TempDir apps;
    FakeApplication renamed(apps.path(), "Renamed.app", "Anything", host);
    EXPECT_TRUE(host_application::superRackRunning());
    // Stopped before the lookalikes start; left running, it would make the last expectation fail
    // whatever they are called.
    renamed.stop();

    FakeApplication lookalike(apps.path(), "SuperRack Performer.app", "SuperRack Performer",
                              "com.wavesaudio.superrack-performer");
    // The host's identifier plus a suffix, which a prefix comparison would take for the host.
    FakeApplication longer(apps.path(), "Other.app", "Other", host + ".helper");
    FakeApplication none(apps.path(), "None.app", "None", "");
    EXPECT_FALSE(host_application::superRackRunning());
}

// Passes a hand-made list to the overload that takes one, so no process is needed. Entries 0 and 2
// begin without identifier and entry 1 has a foreign one; once entry 2 gets the host's, the search
// must pass both earlier entries to find it.
TEST(Workspace, TheHostTestPassesOverApplicationsWithoutIdentifier)
{
    std::vector<NSRunningApplication> applications(3);
    applications[1].bundleIdentifier = "com.example.other";
    EXPECT_FALSE(host_application::superRackRunning(applications));
    applications[2].bundleIdentifier = host;
    EXPECT_TRUE(host_application::superRackRunning(applications));
}

TEST(PropertyList, TakesTheTopLevelStringOfTheKey)
{
    struct Case {
        const char* label;
        std::string xml;
        // Empty means no usable string was found, which differs from finding an empty string.
        std::optional<std::string> identifier;
    };
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    // The key counts only directly in the top dictionary, so a nested one is ignored even when it
    // comes first. Text is compared after XML decoding: &#73; is the letter I, which makes that
    // key match, and &amp; becomes &. Blanks stay as written. Malformed input must give nothing,
    // even where the value could be read before the error.
    const std::vector<Case> cases = {
        {"plain", head + "<dict><key>CFBundleIdentifier</key><string>com.a.b</string></dict></plist>", "com.a.b"},
        {"among others",
         head +
             "<dict><key>CFBundleName</key><string>B</string><key>CFBundleVersion</key><integer>3</integer>"
             "<key>CFBundleIdentifier</key><string>com.a.b</string><key>LSItems</key><array><string>x</string></"
             "array></dict></plist>",
         "com.a.b"},
        {"entities and comments",
         head + "<dict><!-- c --><key>CFBundle&#73;dentifier</key><string>com.a&amp;b</string></dict></plist>",
         "com.a&b"},
        {"character data section",
         head + "<dict><key>CFBundleIdentifier</key><string><![CDATA[com.<a>]]></string></dict></plist>", "com.<a>"},
        {"blanks kept", head + "<dict><key>CFBundleIdentifier</key><string> com.a.b </string></dict></plist>",
         " com.a.b "},
        {"only nested",
         head +
             "<dict><key>Inner</key><dict><key>CFBundleIdentifier</key><string>com.inner</string></dict></dict></"
             "plist>",
         std::nullopt},
        {"nested before the top one",
         head +
             "<dict><key>Inner</key><dict><key>CFBundleIdentifier</key><string>com.inner</string></dict>"
             "<key>CFBundleIdentifier</key><string>com.top</string></dict></plist>",
         "com.top"},
        {"not a string", head + "<dict><key>CFBundleIdentifier</key><integer>7</integer></dict></plist>", std::nullopt},
        {"key without value", head + "<dict><key>CFBundleIdentifier</key></dict></plist>", std::nullopt},
        {"value without key", head + "<dict><string>com.a.b</string></dict></plist>", std::nullopt},
        {"array at the top", head + "<array><string>CFBundleIdentifier</string><string>x</string></array></plist>",
         std::nullopt},
        {"not a plist", "<dict><key>CFBundleIdentifier</key><string>com.a.b</string></dict>", std::nullopt},
        {"malformed", head + "<dict><key>CFBundleIdentifier</key><string>com.a.b</dict></plist>", std::nullopt},
        {"binary list", std::string("bplist00\xd1\x01\x02_\x10\x12", 14) + "CFBundleIdentifier", std::nullopt},
        {"empty", "", std::nullopt},
    };
    // The label is added to a failure message because every case fails on the same line.
    for (const Case& c : cases)
        EXPECT_EQ(property_list::topLevelString(c.xml, "CFBundleIdentifier"), c.identifier) << c.label;
}
