// What the install script puts into the system folder: exactly the bundles
// the installer verified, owned by root and changeable by root alone.
#include "fixture.h"
#include "script_harness.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace script_harness;

namespace {

// With -R= codesign takes the text after the equals sign as the requirement itself, not as a file
// name. The chain has to lead to Apple's root and the signing certificate has to carry this team's
// unit, so a valid signature of another team fails as well.
const std::string requirement = "anchor apple generic and certificate leaf[subject.OU] = \"R2D7XKQ4MZ\"";
// Signing identity handed in by the build as a macro. Cases that alter a bundle sign it again with
// this, so that the run has to refuse the bundle for what it holds and not for a broken seal.
const std::string productIdentity = VL_TEST_IDENTITY;

// Uses lstat, so a link is reported as the link and not as its target. A failure throws, which
// fails the test, where a zeroed result would pass for an item owned by root.
struct stat statusOf(const fs::path& path)
{
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0)
        throw std::runtime_error("cannot stat " + path.string());
    return info;
}

// The recursive iterator does not yield the folder it starts from, so the root is changed on its
// own first. lchown changes a link itself and leaves its target alone.
void ownAll(const fs::path& root, uid_t user, gid_t group)
{
    if (::lchown(root.c_str(), user, group) != 0)
        throw std::runtime_error("cannot chown " + root.string());
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        if (::lchown(entry.path().c_str(), user, group) != 0)
            throw std::runtime_error("cannot chown " + entry.path().string());
}

// chmod sets the bits as given, whatever the process's file-creation mask, so 0777 really becomes
// 0777.
void setMode(const fs::path& path, mode_t mode)
{
    if (::chmod(path.c_str(), mode) != 0)
        throw std::runtime_error("cannot chmod " + path.string());
}

// A run refused before the commit: the system folder as it was, no lock, no
// stage, and only the run's empty backup folder.
void expectRefusedBeforeTheCommit(const Outcome& run, const std::map<std::string, std::string>& before,
                                  const std::string& message)
{
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, message);
    EXPECT_EQ(run.out, "");
    // The snapshot has to be taken after the old bundles are laid down and before the run, or the
    // comparison proves nothing.
    EXPECT_EQ(tree(systemFolder), before);
    EXPECT_FALSE(fs::exists(lockFolder));
    EXPECT_TRUE(stageFolders().empty());
    std::vector<fs::path> folders = backupFolders();
    // Inside a helper ASSERT returns from the helper alone. That is enough to keep folders[0] from
    // being read on an empty list, but the calling test goes on.
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_TRUE(fs::is_empty(folders[0]));
}

} // namespace

// Changes only owners and modes and leaves the contents alone, so the seals still hold and the run
// has to succeed. The result is then checked item by item in all installed bundles, not just in
// the one that was loosened.
TEST(ScriptPayload, BundlesOfAnotherOwnerWithLooseModesInstallAsRootsAlone)
{
    PayloadCopy payload;
    const fs::path compressor = payload.path() / bundles[1];
    // Ownership comes before the modes: Linux clears the set-user-ID bit of an executable file
    // when its owner changes, so the other order would lose the 04000 set on the library below.
    ownAll(payload.path(), 65534, 65534);
    setMode(compressor / "Contents/x86_64-linux", 0777);
    // Set-group-ID plus group write. On Linux, items made in such a folder take over its group,
    // which is why this bit matters on folders too.
    setMode(compressor / "Contents", 02775);
    const fs::path library = compressor / "Contents/x86_64-linux/VL Compressor.so";
    ASSERT_TRUE(fs::is_regular_file(library));
    setMode(library, 04777);

    Outcome run = runScript(payload.path());
    ASSERT_EQ(run.status, 0) << run.err;

    for (const std::string& name : bundles) {
        // The bundle folder itself goes in by hand, since the iterator yields only what lies below
        // it.
        std::vector<fs::path> items{systemFolder / name};
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(systemFolder / name))
            items.push_back(entry.path());
        for (const fs::path& item : items) {
            struct stat info = statusOf(item);
            EXPECT_EQ(info.st_uid, 0u) << item;
            EXPECT_EQ(info.st_gid, 0u) << item;
            // 07022 covers set-user-ID, set-group-ID and sticky (07000), group write (020) and
            // write for others (02). A mode of 04777 would leave 04022 here, while 0755 leaves 0.
            EXPECT_EQ(info.st_mode & 07022, 0u) << item;
        }
        // Correcting owners and modes must not disturb the seal, so the installed copy is verified
        // as well.
        fixture::ToolResult check = fixture::runTool(
            "/usr/bin/codesign", {"--verify", "--strict", "-R=" + requirement, (systemFolder / name).string()});
        EXPECT_EQ(check.status, 0) << check.output;
    }
    // Only the loose bits went; the rest of each mode stays as the payload had it.
    const fs::path installed = systemFolder / bundles[1];
    // Clearing 07022 turns all three modes into 0755: 0777 loses 022, 02775 loses 02020 and 04777
    // loses 04022. The read and execute bits are kept.
    EXPECT_EQ(statusOf(installed / "Contents/x86_64-linux").st_mode & 07777, 0755u);
    EXPECT_EQ(statusOf(installed / "Contents").st_mode & 07777, 0755u);
    EXPECT_EQ(statusOf(installed / "Contents/x86_64-linux/VL Compressor.so").st_mode & 07777, 0755u);
}

// Anything but folders and regular files inside a staged bundle stops the
// run before the commit, whether or not its seal would list it.
struct OddItem {
    // Becomes the last part of the test's name, so it has to be unique in the suite and made of
    // letters, digits or underscores.
    const char* label;
    // Spoils the bundle in place and throws when it cannot, so that a case which was not set up
    // ends as a failure instead of running on a sound payload.
    std::function<void(const fs::path& bundle)> make;
};

class ScriptOddItem : public testing::TestWithParam<OddItem>
{ };

TEST_P(ScriptOddItem, IsRefusedWithNothingChanged)
{
    const std::string fourth = bundles[3];
    PayloadCopy payload;
    GetParam().make(payload.path() / fourth);
    // Old versions of all the bundles are in place, so a run that had begun to replace any of them
    // would show in the comparison.
    for (const std::string& name : bundles)
        installOldBundle(name);
    const auto before = tree(systemFolder);

    Outcome run = runScript(payload.path());

    expectRefusedBeforeTheCommit(run, before,
                                 "The " + fourth + " payload holds an item that is neither a folder nor a file.\n");
}

INSTANTIATE_TEST_SUITE_P(Script, ScriptOddItem,
                         testing::Values(OddItem{"Fifo",
                                                 [](const fs::path& b) {
                                                     // Opening a fifo for reading blocks until something
                                                     // opens it for writing, so a copy that treated it as
                                                     // a file could hang instead of failing.
                                                     if (::mkfifo((b / "Contents/pipe").c_str(), 0644) != 0)
                                                         throw std::runtime_error("cannot make a fifo");
                                                 }},
                                         // Sealed with the bundle, so codesign alone would let it pass.
                                         OddItem{"SealedLinkToItsOwnFile",
                                                 [](const fs::path& b) {
                                                     // The target is relative and resolves from Contents,
                                                     // so the link stays inside its own bundle and is
                                                     // refused for being a link, not for where it leads.
                                                     fs::create_symlink("x86_64-linux/VL Vocal Reverb.so",
                                                                        b / "Contents/link");
                                                     // The bundle already carries a signature, and
                                                     // codesign replaces one only with --force.
                                                     fixture::ToolResult signing = fixture::runTool(
                                                         "/usr/bin/codesign",
                                                         {"--sign", productIdentity, "--force", b.string()});
                                                     if (signing.status != 0)
                                                         throw std::runtime_error(signing.output);
                                                 }}),
                         [](const auto& test) { return std::string(test.param.label); });

// A bundle signed by the team, but not the one the installer verified under
// that name, put into the payload after the check.
struct Substitute {
    const char* label;
    // Gets the whole payload folder and not one bundle, because a case may fill one bundle from
    // another.
    std::function<void(const fs::path& payload)> make;
};

class ScriptSubstitute : public testing::TestWithParam<Substitute>
{ };

TEST_P(ScriptSubstitute, IsRefusedBeforeTheCommit)
{
    const std::string second = bundles[1];
    PayloadCopy payload;
    GetParam().make(payload.path());
    // Signed by the team: the signature alone would pass it.
    fixture::ToolResult check = fixture::runTool(
        "/usr/bin/codesign", {"--verify", "--strict", "-R=" + requirement, (payload.path() / second).string()});
    // A precondition, not the result: if the substitute failed here, a refusal could come from the
    // signature and would say nothing about the digest.
    ASSERT_EQ(check.status, 0) << check.output;
    for (const std::string& name : bundles)
        installOldBundle(name);
    const auto before = tree(systemFolder);

    // The installer verified the packaged payload and hands over its digests.
    Outcome run = runScript(scriptArguments(payload.path()));

    expectRefusedBeforeTheCommit(
        run, before, "The " + second + " payload changed after the installer checked it. Run the installer again.\n");
}

INSTANTIATE_TEST_SUITE_P(
    Script, ScriptSubstitute,
    testing::Values(Substitute{"AnotherBundleOfTheSuite",
                               [](const fs::path& p) {
                                   // A recursive copy merges into a folder that exists, so the old
                                   // bundle has to go first or its own files would stay among the
                                   // new ones.
                                   fs::remove_all(p / bundles[1]);
                                   fs::copy(p / bundles[2], p / bundles[1], fs::copy_options::recursive);
                               }},
                    Substitute{"AnOlderBuild",
                               [](const fs::path& p) {
                                   const fs::path b = p / bundles[1];
                                   // The added file changes the contents and breaks the seal; the
                                   // signing that follows makes the bundle valid again, with
                                   // another digest than the one the installer holds.
                                   fixture::writeFile(b / "Contents/Resources/previous-version.txt", "older\n");
                                   fixture::ToolResult signing = fixture::runTool(
                                       "/usr/bin/codesign", {"--sign", productIdentity, "--force", b.string()});
                                   if (signing.status != 0)
                                       throw std::runtime_error(signing.output);
                               }}),
    [](const auto& test) { return std::string(test.param.label); });

// Takes a good argument list, the payload and its six digests, and spoils it in one way per case.
// The run has to refuse each list with the same message before it makes anything.
TEST(ScriptPayload, WithoutTheSixVerifiedDigestsNothingIsMade)
{
    const std::string payload = packagedPayload().string();
    const std::vector<std::string> digests = sealDigests(packagedPayload());
    std::string upper = digests[0];
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A good list has seven entries. The first three cases have 1, 6 and 8 and fail on the count;
    // the last three have seven, so they must fail on the form of the first digest: upper case,
    // one character short, and empty.
    const std::vector<std::vector<std::string>> cases = {
        {payload},
        {payload, digests[0], digests[1], digests[2], digests[3], digests[4]},
        {payload, digests[0], digests[1], digests[2], digests[3], digests[4], digests[5], digests[0]},
        {payload, upper, digests[1], digests[2], digests[3], digests[4], digests[5]},
        {payload, digests[0].substr(1), digests[1], digests[2], digests[3], digests[4], digests[5]},
        {payload, "", digests[1], digests[2], digests[3], digests[4], digests[5]},
    };
    for (const std::vector<std::string>& arguments : cases) {
        Outcome run = runScript(arguments);
        EXPECT_EQ(run.status, 1) << arguments.size();
        EXPECT_EQ(run.err, "The installer did not name the six plug-ins it verified.\n") << arguments.size();
        // The empty key stands for /Library itself, so this map means an empty folder with mode
        // 0755: no lock, no backup folder, no system folder. What one case left behind would also
        // fail the cases after it.
        EXPECT_EQ(tree("/Library"), (std::map<std::string, std::string>{{"", "d 0755"}}));
    }
}
