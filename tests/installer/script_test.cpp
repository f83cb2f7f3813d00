// The privileged install script, run as the installer runs it, inside the
// sandbox on the packaged payload.
#include "fixture.h"
#include "script_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <regex>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>

using namespace script_harness;
using fixture::TempDir;

namespace {

// The tests put the same question to codesign directly and compare its report and status with the
// run's, so those comparisons hold only while both ask for the same requirement.
const std::string requirement = "anchor apple generic and certificate leaf[subject.OU] = \"R2D7XKQ4MZ\"";

// Tells whether an item is the same one or a look-alike: a rename within a volume keeps the inode
// number, while a copy made beside the original gets another. lstat keeps a link from being
// followed.
ino_t inode(const fs::path& path)
{
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0)
        throw std::runtime_error("cannot stat " + path.string());
    return info.st_ino;
}

// Codesign's report names the path it checked, wherever it appears.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text cannot loop: with "a" and "aa", the next search starts at 2. The searched text must not
    // be empty, since it would then match at every position without end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Formats a time the way the dated backup folders are named, in local time, so the test and the
// script have to run under the same time zone.
std::string localStamp(std::time_t t)
{
    std::tm local{};
    ::localtime_r(&t, &local);
    // Eight digits, a hyphen and six digits make 15 characters, 16 with the closing null, so 32
    // bytes are enough.
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// The system folder holds the six payload bundles, byte for byte, and nothing else.
void expectFullyInstalled()
{
    // Stops this helper when the folder is missing; the lines after it would otherwise throw while
    // listing it.
    ASSERT_TRUE(fs::is_directory(systemFolder));
    // Equal sets, not just six hits: a stage folder or any other leftover in the system folder
    // fails here.
    EXPECT_EQ(entries(systemFolder), std::set<std::string>(bundles.begin(), bundles.end()));
    for (const std::string& name : bundles) {
        // Compares with the packaged payload and not with a copy a test may have altered.
        EXPECT_EQ(tree(systemFolder / name), tree(packagedPayload() / name)) << name;
        fixture::ToolResult check = fixture::runTool(
            "/usr/bin/codesign", {"--verify", "--strict", "-R=" + requirement, (systemFolder / name).string()});
        EXPECT_EQ(check.status, 0) << check.output;
    }
    EXPECT_FALSE(fs::exists(lockFolder));
}

// Lays a replacement over /usr/bin/uname for the life of the object.
class UnameAnswer
{
public:
    // The body follows a shell first line, so it may print, complain and exit as a real tool
    // would. If the mount fails, the constructor throws and the destructor does not run, which is
    // right, as there is no mount to undo.
    explicit UnameAnswer(const std::string& body)
    {
        fixture::writeFile(dir / "uname", "#!/bin/sh\n" + body);
        fs::permissions(dir / "uname", fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
        // A bind mount covers the real tool without changing it, so removing the mount brings it
        // back. It needs the right to mount, which the sandbox has to grant.
        if (::mount((dir / "uname").c_str(), "/usr/bin/uname", nullptr, MS_BIND, nullptr) != 0)
            throw std::runtime_error("cannot replace uname");
    }
    // MNT_DETACH takes the mount out of the tree at once, even if something still uses the file.
    // The destructor's body runs before the member folder is destroyed, so the mount is gone when
    // its source is deleted.
    ~UnameAnswer() { ::umount2("/usr/bin/uname", MNT_DETACH); }

private:
    TempDir dir;
};

} // namespace

// Which of the six stand in the system folder before the run.
struct Preinstalled {
    const char* label;
    // One flag per bundle, in the order of the bundles list. The test reads it by index without a
    // range check, so it needs as many entries as there are bundles.
    std::vector<bool> old;
};

class Installation : public testing::TestWithParam<Preinstalled>
{ };

TEST_P(Installation, InstallsAllSixAndKeepsWhatItReplacedInOneDatedBackup)
{
    // Contents of each old bundle before the run, by name. A name that is absent here means the
    // bundle was not installed, and the checks on the backup branch on that.
    std::map<std::string, std::map<std::string, std::string>> previous;
    for (size_t i = 0; i < bundles.size(); ++i) {
        if (GetParam().old[i]) {
            installOldBundle(bundles[i]);
            previous[bundles[i]] = tree(systemFolder / bundles[i]);
        }
    }

    // The script sets its own file-creation mask, whatever the caller's.
    mode_t callersMask = ::umask(077);
    // The clock is read on both sides of the run, so the stamp the script chose lies between the
    // two values, both included.
    std::time_t before = std::time(nullptr);
    Outcome run = runScript(packagedPayload());
    std::time_t after = std::time(nullptr);
    ::umask(callersMask);

    ASSERT_EQ(run.status, 0) << run.err;
    // Climbs from the deepest folder up to /Library, which is left out. With the caller's mask of
    // 077 a new folder would get 0777 less 077, that is 0700; 0755 shows that the script used its
    // own.
    for (fs::path folder = backupBase; folder != "/Library"; folder = folder.parent_path())
        EXPECT_EQ(tree(folder)[""], "d 0755") << folder;
    for (fs::path folder = systemFolder; folder != "/Library"; folder = folder.parent_path())
        EXPECT_EQ(tree(folder)[""], "d 0755") << folder;
    EXPECT_EQ(run.err, "");
    std::vector<fs::path> folders = backupFolders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(run.out, "Installed six plug-ins. Backups: " + folders[0].string() + "\n");

    std::smatch match;
    std::string folderName = folders[0].filename().string();
    // The name is the stamp, a dot and six letters or digits. The match points into folderName, so
    // that string has to outlive it.
    ASSERT_TRUE(std::regex_match(folderName, match, std::regex(R"(^(\d{8}-\d{6})\.[A-Za-z0-9]{6}$)"))) << folderName;
    std::set<std::string> stamps;
    // Lists a stamp for each second the run may have fallen in: from 100 to 102 gives three. A
    // single expected stamp would fail whenever the run crossed into the next second.
    for (std::time_t t = before; t <= after; ++t)
        stamps.insert(localStamp(t));
    EXPECT_TRUE(stamps.count(match[1].str())) << folderName;

    // A replaced bundle lies in the backup under its own name; one that was not there before
    // leaves a marker with "new-" in front. With the flags 1, 0, 1, 1, 0, 1 the second and the
    // fifth leave markers and the other four are kept whole.
    std::set<std::string> expectedBackup;
    for (const std::string& name : bundles)
        expectedBackup.insert(previous.count(name) ? name : "new-" + name);
    EXPECT_EQ(entries(folders[0]), expectedBackup);
    for (const std::string& name : bundles) {
        if (previous.count(name)) {
            EXPECT_EQ(tree(folders[0] / name), previous[name]) << name;
        } else {
            fs::path marker = folders[0] / ("new-" + name);
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(marker))) << marker;
            EXPECT_EQ(fs::file_size(marker), 0u) << marker;
            // 0644 is what a new file gets from 0666 under a mask of 022; the caller's 077 would
            // have given 0600.
            EXPECT_EQ(fs::status(marker).permissions(), fs::perms(0644)) << marker;
        }
    }
    expectFullyInstalled();
}

INSTANTIATE_TEST_SUITE_P(Script, Installation,
                         testing::Values(Preinstalled{"FirstInstallation", {0, 0, 0, 0, 0, 0}},
                                         Preinstalled{"Upgrade", {1, 1, 1, 1, 1, 1}},
                                         Preinstalled{"SomeInstalled", {1, 0, 1, 1, 0, 1}}),
                         [](const auto& instance) { return std::string(instance.param.label); });

// The second run finds the bundles of the first, so its backup has to equal the payload itself and
// holds no "new-" markers.
TEST(Script, SecondUpgradeBacksUpTheFirstInstallation)
{
    ASSERT_EQ(runScript(packagedPayload()).status, 0);
    // The dated names are made to the second; keep the two runs apart.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    Outcome second = runScript(packagedPayload());
    ASSERT_EQ(second.status, 0) << second.err;
    std::vector<fs::path> folders = backupFolders();
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_NE(folders[0], folders[1]);
    // The path is read from the run's own message, so the test does not depend on the order in
    // which the backup folders are listed. The next line cuts off the closing newline.
    fs::path latest = second.out.substr(std::string("Installed six plug-ins. Backups: ").size());
    latest = latest.string().substr(0, latest.string().size() - 1);
    EXPECT_EQ(entries(latest), std::set<std::string>(bundles.begin(), bundles.end()));
    for (const std::string& name : bundles)
        EXPECT_EQ(tree(latest / name), tree(packagedPayload() / name)) << name;
    expectFullyInstalled();
}

// The fourth bundle cannot be staged: nothing in the system folder changes.
struct StagingFault {
    const char* label;
    // Changes the fourth bundle inside a private copy of the payload. A plain function pointer
    // suffices because the lambdas given below capture nothing.
    void (*spoil)(const fs::path& bundle);
    bool copied; // whether the fourth bundle gets as far as its copy
};

class StagingFailure : public testing::TestWithParam<StagingFault>
{ };

// The fault sits in the fourth of six bundles, so the run has real work behind it when it stops,
// and that work has to be cleared away.
TEST_P(StagingFailure, LeavesTheSystemFolderAndAnEmptyBackup)
{
    const std::string fourth = bundles[3];
    PayloadCopy payload;
    GetParam().spoil(payload.path() / fourth);
    for (const std::string& name : bundles)
        installOldBundle(name);
    auto before = tree(systemFolder);

    // What codesign says about the spoilt bundle, asked here directly.
    fixture::ToolResult expectedCheck{0, {}};
    // Only a bundle that gets copied reaches codesign. The other cases stop earlier with a fixed
    // message, so there is no report to ask for.
    if (GetParam().copied) {
        expectedCheck = fixture::runTool(
            "/usr/bin/codesign", {"--verify", "--strict", "-R=" + requirement, (payload.path() / fourth).string()});
        // Makes sure the spoiling worked: with a status of 0 here the case would not test a failed
        // signature.
        ASSERT_NE(expectedCheck.status, 0);
    }

    FaultTools tools; // only to record the calls
    Outcome run = runScript(payload.path());

    if (GetParam().copied) {
        EXPECT_EQ(run.status, expectedCheck.status);
        std::smatch match;
        // The stage folder's name ends in six characters that differ from run to run, so the path
        // is taken from the start of the message instead of being written down here.
        ASSERT_TRUE(std::regex_search(
            run.err, match,
            std::regex(
                R"(^/Library/Application Support/Norbrook/VL Plugins/Backups/\.vl-plugins-stage\.[A-Za-z0-9]{6}/)")))
            << run.err;
        std::string stagePath = match[0].str();
        // Joining an empty name gives the payload path a closing slash, matching the one that ends
        // stagePath. So a report on "payload/X" turns into one on "stage/X", and the rest has to
        // agree to the letter.
        EXPECT_EQ(run.err, replaced(expectedCheck.output, (payload.path() / "").string(), stagePath));
    } else {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "Missing plug-in: " + fourth + "\n");
    }
    EXPECT_EQ(run.out, "");

    // Three bundles were copied and verified in the stage before the fault.
    size_t copies = 0;
    // rfind with position 0 finds the text only at the very start, so this tests for a prefix; the
    // result adds 0 or 1.
    for (const std::string& call : tools.calls())
        copies += call.rfind("ditto ", 0) == 0;
    // A spoilt bundle that is copied makes the fourth call; one that is missing, a link or a file
    // has to be refused before its copy, which leaves three.
    EXPECT_EQ(copies, GetParam().copied ? 4u : 3u);

    EXPECT_EQ(tree(systemFolder), before);
    EXPECT_TRUE(stageFolders().empty());
    EXPECT_FALSE(fs::exists(lockFolder));
    std::vector<fs::path> folders = backupFolders();
    ASSERT_EQ(folders.size(), 1u);
    // The backup folder is made before the fault shows, but nothing may have been moved into it.
    EXPECT_TRUE(fs::is_empty(folders[0]));
}

INSTANTIATE_TEST_SUITE_P(
    Script, StagingFailure,
    testing::Values(StagingFault{"SignatureFails",
                                 [](const fs::path& b) { fixture::writeFile(b / "Contents/Resources/added", "x"); },
                                 true},
                    StagingFault{"BundleMissing", [](const fs::path& b) { fs::remove_all(b); }, false},
                    StagingFault{"BundleIsALink",
                                 [](const fs::path& b) {
                                     // The link leads to a whole bundle with a valid signature, so
                                     // the refusal can only come from its being a link. The
                                     // relative target resolves inside the payload folder.
                                     fs::rename(b, b.parent_path() / "elsewhere.vst3");
                                     fs::create_directory_symlink("elsewhere.vst3", b);
                                 },
                                 false},
                    StagingFault{"BundleIsAFile",
                                 [](const fs::path& b) {
                                     fs::remove_all(b);
                                     fixture::writeFile(b, "not a bundle");
                                 },
                                 false}),
    [](const auto& instance) { return std::string(instance.param.label); });

// The third installed bundle fails its signature during the commit.
TEST(Script, FailingSignatureOfTheThirdInstalledBundleRollsBackOneToThree)
{
    // Of the three bundles the commit reaches, the first and the third replace an old one and the
    // second is new, so the rollback has to do both: move old ones back and take a new one away.
    const std::vector<bool> old = {1, 0, 1, 1, 0, 1};
    for (size_t i = 0; i < bundles.size(); ++i)
        if (old[i])
            installOldBundle(bundles[i]);
    auto before = tree(systemFolder);
    // The commit stops at the third bundle and must not have touched these two. Equal contents
    // would not show that, so their inode numbers are kept. The fifth is not installed and has
    // none.
    ino_t fourth = inode(systemFolder / bundles[3]), sixth = inode(systemFolder / bundles[5]);

    // A signature of another maker replaces the installed bundle's own; what
    // codesign says about such a bundle is asked here directly first.
    std::string identity = VL_TEST_OTHER_TEAM_IDENTITY;
    // A build without a second team's certificate falls back to an untrusted one. Either has to
    // fail the requirement, which the check on the probe confirms before the run starts.
    if (identity.empty())
        identity = VL_TEST_UNTRUSTED_IDENTITY;
    // The foreign signature is tried on a copy, so the packaged payload stays as it is and
    // codesign's exact answer is known beforehand.
    TempDir probe;
    fs::copy(packagedPayload() / bundles[2], probe / bundles[2], fs::copy_options::recursive);
    ASSERT_EQ(
        fixture::runTool("/usr/bin/codesign", {"--sign", identity, "--force", (probe / bundles[2]).string()}).status,
        0);
    fixture::ToolResult expected = fixture::runTool(
        "/usr/bin/codesign", {"--verify", "--strict", "-R=" + requirement, (probe / bundles[2]).string()});
    ASSERT_NE(expected.status, 0);

    FaultTools tools;
    // The empty loop leaves the last argument in $last, which is the bundle being checked. The
    // hook calls the real codesign, not the replaced one, and drops its output so that nothing but
    // the failed check reaches the run's error text.
    fs::path resign = tools.hook("resign",
                                 "for last; do :; done\n\"" + FaultTools::real("codesign").string() + "\" --sign '" +
                                     identity + "' --force \"$last\" >/dev/null 2>&1\n");
    // Six staging checks, then the commit's first, second and third.
    tools.plan({"codesign 9 hook " + resign.string()});
    Outcome run = runScript(packagedPayload());

    EXPECT_EQ(run.status, expected.status);
    // The probe and the installed bundle differ in their path alone, so swapping the path has to
    // give the same report.
    EXPECT_EQ(run.err, replaced(expected.output, (probe / bundles[2]).string(), (systemFolder / bundles[2]).string()));
    EXPECT_EQ(run.out, "");

    EXPECT_EQ(tree(systemFolder), before);
    EXPECT_EQ(inode(systemFolder / bundles[3]), fourth);
    EXPECT_EQ(inode(systemFolder / bundles[5]), sixth);
    EXPECT_FALSE(fs::exists(lockFolder));
    std::vector<fs::path> folders = backupFolders();
    ASSERT_EQ(folders.size(), 1u);
    // The two old bundles went back; the new second one leaves its marker.
    EXPECT_EQ(entries(folders[0]), std::set<std::string>{"new-" + bundles[1]});
}

// Fails twice: the third installed bundle's check starts the rollback, and the rollback's first
// move fails too. The run must still carry on with the other bundles and say which one needs a
// hand.
TEST(Script, AMoveBackThatFailsIsNamedAndItsBundleStaysInTheBackup)
{
    for (const std::string& name : bundles)
        installOldBundle(name);
    auto before = tree(systemFolder);
    // Kept apart from the whole snapshot because this bundle is expected in the backup and not in
    // the system folder.
    auto first = tree(systemFolder / bundles[0]);

    FaultTools tools;
    // The commit moves twice per bundle; the seventh move is the rollback's first.
    tools.plan({"codesign 9 fail", "mv 7 fail"});
    Outcome run = runScript(packagedPayload());

    EXPECT_EQ(run.status, 7);
    // The order tells the course of the run: the check fails, then the move back, and the notice
    // names the bundle concerned. It is the first one, so the rollback starts there.
    EXPECT_EQ(run.err,
              "codesign: injected failure\nmv: injected failure\nRollback needs attention: " + bundles[0] + "\n");
    auto expected = before;
    // Takes out the first bundle's folder and everything below it, whose keys all start with its
    // name. erase returns the following element, so the loop does not step over one.
    for (auto it = expected.begin(); it != expected.end();)
        it = it->first.rfind(bundles[0], 0) == 0 ? expected.erase(it) : std::next(it);
    EXPECT_EQ(tree(systemFolder), expected);
    std::vector<fs::path> folders = backupFolders();
    ASSERT_EQ(folders.size(), 1u);
    // The second and third old bundles have left the backup, so the rollback went on after the
    // failed move.
    EXPECT_EQ(entries(folders[0]), std::set<std::string>{bundles[0]});
    EXPECT_EQ(tree(folders[0] / bundles[0]), first);
    EXPECT_FALSE(fs::exists(lockFolder));
}

// Processes running while the script starts, by executable path.
struct RunningProcess {
    const char* label;
    const char* app;
    const char* program;
    // Whether the run has to stop; if not, it has to install everything.
    bool refused;
};

class RunningHost : public testing::TestWithParam<RunningProcess>
{ };

TEST_P(RunningHost, IsRefusedOnlyWhenItRunsFromTheHostBundle)
{
    TempDir apps;
    // A named object, so the process lives until the end of the test and is running for the whole
    // of the script's run.
    FakeApplication process(apps.path(), GetParam().app, GetParam().program, "");
    Outcome run = runScript(packagedPayload());
    if (GetParam().refused) {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "Quit SuperRack Performer, then run the installer again.\n");
        // The running application is noticed before the script makes its first folder.
        EXPECT_EQ(tree("/Library"), (std::map<std::string, std::string>{{"", "d 0755"}}));
    } else {
        EXPECT_EQ(run.status, 0) << run.err;
        expectFullyInstalled();
    }
}

// The bundle folder decides, not the program's name: another program inside the host's bundle is
// refused, while one with the host's program name in another bundle, even one whose name begins
// alike, is let through.
INSTANTIATE_TEST_SUITE_P(
    Script, RunningHost,
    testing::Values(RunningProcess{"Host", "SuperRack Performer.app", "SuperRack Performer", true},
                    RunningProcess{"HelperOfTheHost", "SuperRack Performer.app", "crash reporter", true},
                    RunningProcess{"OtherApplication", "SuperRack Player.app", "SuperRack Performer", false},
                    RunningProcess{"SimilarName", "SuperRack Performer Beta.app", "SuperRack Performer", false}),
    [](const auto& instance) { return std::string(instance.param.label); });

// In a pattern [P] matches a P and [.] a dot, but not the brackets themselves, so a command line
// that carries the pattern does not match it. The closing ":" in the decoy keeps its shell from
// replacing itself with sleep, which would lose that command line.
TEST(Script, ACommandLineHoldingThePatternTextIsNotTheHost)
{
    // Like the script's own shell: the pattern, brackets included, is on its command line.
    Child decoy({"/bin/sh", "-c", "sleep 300; :", "decoy", "/SuperRack [P]erformer[.]app/Contents/MacOS/"});
    Outcome run = runScript(packagedPayload());
    EXPECT_EQ(run.status, 0) << run.err;
    expectFullyInstalled();
}

TEST(Script, AStoppedRunsLockRefusesTheNextRunAndStays)
{
    fs::create_directories(lockFolder);
    // The number tells the lock that stayed from one removed and made again at the same path.
    ino_t lock = inode(lockFolder);
    Outcome run = runScript(packagedPayload());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, lockMessage);
    ASSERT_TRUE(fs::is_directory(lockFolder));
    EXPECT_EQ(inode(lockFolder), lock);
    // The lock is tested before the run makes its dated backup folder, so a refused run leaves
    // none.
    EXPECT_TRUE(backupFolders().empty());
    EXPECT_TRUE(fs::is_empty(systemFolder));
}

TEST(Script, OfTwoRunsAtOnceOnlyOnePassesTheLock)
{
    FaultTools tools;
    // Two files serve as signals: the held run creates the first when it gets to the pause, and
    // the test creates the second to let it go on.
    fs::path reached = FaultTools::folder / "reached", release = FaultTools::folder / "release";
    fs::path pause = tools.hook(
        "pause", ": >\"" + reached.string() + "\"\nwhile [ ! -e \"" + release.string() + "\" ]; do sleep 0.02; done\n");
    // Holds the first run at its first copy, a point where it has the lock already and has not
    // finished.
    tools.plan({"ditto 1 hook " + pause.string()});

    Child first(scriptCommand(scriptArguments(packagedPayload())));
    // The limit only ends a hung run; a slow one is waited for.
    for (int i = 0; i < 12000 && !fs::exists(reached); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // 12000 waits of 10 ms make about two minutes. Going on without the signal could start the
    // second run before the first holds the lock.
    ASSERT_TRUE(fs::exists(reached));

    ino_t lock = inode(lockFolder);
    Outcome second = runScript(packagedPayload());
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, lockMessage);
    EXPECT_EQ(inode(lockFolder), lock);

    // Given only after the second run has ended, so that run is sure to have met a held lock.
    fixture::writeFile(release, "");
    Outcome run = first.wait();
    EXPECT_EQ(run.status, 0) << run.err;
    expectFullyInstalled();
    // One folder for two runs: the refused one made none.
    EXPECT_EQ(backupFolders().size(), 1u);
}

// A destination path that is a link or a file stops the run before any change.
struct Destination {
    const char* label;
    const char* path;
    // True puts a link to an empty folder at the path, false a plain file.
    bool link;
};

class DestinationRefusal : public testing::TestWithParam<Destination>
{ };

TEST_P(DestinationRefusal, StopsBeforeAnythingIsMade)
{
    TempDir elsewhere;
    fs::path path = GetParam().path;
    // Makes only what lies above the tested path; the snapshot is taken after this, so these
    // folders do not count as made by the run.
    fs::create_directories(path.parent_path());
    if (GetParam().link)
        fs::create_directory_symlink(elsewhere.path(), path);
    else
        fixture::writeFile(path, "a file\n");
    auto before = tree("/Library");

    Outcome run = runScript(packagedPayload());

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              (GetParam().link ? "Refusing a symbolic-link destination: " : "Not a folder: ") + path.string() + "\n");
    EXPECT_EQ(tree("/Library"), before);
    // The folder behind the link is looked at as well, since a run that followed the link would
    // have written there and left /Library looking unchanged.
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Script, DestinationRefusal,
    testing::Values(Destination{"AudioLink", "/Library/Audio", true}, Destination{"AudioFile", "/Library/Audio", false},
                    Destination{"PlugInsLink", "/Library/Audio/Plug-Ins", true},
                    Destination{"PlugInsFile", "/Library/Audio/Plug-Ins", false},
                    Destination{"SystemLink", "/Library/Audio/Plug-Ins/VST3", true},
                    Destination{"SystemFile", "/Library/Audio/Plug-Ins/VST3", false},
                    Destination{"MakerLink", "/Library/Application Support/Norbrook", true},
                    Destination{"MakerFile", "/Library/Application Support/Norbrook", false},
                    Destination{"ProductLink", "/Library/Application Support/Norbrook/VL Plugins", true},
                    Destination{"ProductFile", "/Library/Application Support/Norbrook/VL Plugins", false},
                    Destination{"BackupsLink", "/Library/Application Support/Norbrook/VL Plugins/Backups", true},
                    Destination{"BackupsFile", "/Library/Application Support/Norbrook/VL Plugins/Backups", false}),
    [](const auto& instance) { return std::string(instance.param.label); });

// An installed bundle that is a link or a file is refused once the run is locked and staging.
class InstalledEntryRefusal : public testing::TestWithParam<bool>
{ };

// The odd entry is the fifth bundle and the first is an ordinary old one, so the run has to find
// the fault before it moves the first away.
TEST_P(InstalledEntryRefusal, LeavesTheSystemFolderAndAnEmptyBackup)
{
    const bool link = GetParam();
    const std::string fifth = bundles[4];
    TempDir elsewhere;
    fs::create_directories(systemFolder);
    installOldBundle(bundles[0]);
    if (link)
        fs::create_directory_symlink(elsewhere.path(), systemFolder / fifth);
    else
        fixture::writeFile(systemFolder / fifth, "a file\n");
    auto before = tree(systemFolder);

    Outcome run = runScript(packagedPayload());

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              (link ? "Refusing a symbolic link: " : "Move the unexpected file before installing: ") + fifth + "\n");
    EXPECT_EQ(tree(systemFolder), before);
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
    EXPECT_FALSE(fs::exists(lockFolder));
    std::vector<fs::path> folders = backupFolders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_TRUE(fs::is_empty(folders[0]));
}

INSTANTIATE_TEST_SUITE_P(Script, InstalledEntryRefusal, testing::Values(true, false),
                         [](const auto& instance) { return std::string(instance.param ? "Link" : "File"); });

struct Processor {
    const char* label;
    const char* uname; // the body of the uname that answers
    // The whole error text, compared exactly, so what the tool itself prints has to be included.
    const char* err;
};

class OtherProcessor : public testing::TestWithParam<Processor>
{ };

TEST_P(OtherProcessor, IsRefusedBeforeAnythingIsMade)
{
    // Has to be a named object: a temporary would take its mount away again before the run starts.
    UnameAnswer answer(GetParam().uname);
    Outcome run = runScript(packagedPayload());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, GetParam().err);
    EXPECT_EQ(tree("/Library"), (std::map<std::string, std::string>{{"", "d 0755"}}));
}

const char* const notAppleSilicon = "This build requires an Apple Silicon Mac.\n";

// The answer has to be exactly "arm64": a longer name that starts with it and the same word after
// a blank are both refused. A tool that fails counts as the wrong processor.
INSTANTIATE_TEST_SUITE_P(Script, OtherProcessor,
                         testing::Values(Processor{"Intel", "echo x86_64\n", notAppleSilicon},
                                         Processor{"SimilarName", "echo arm64e\n", notAppleSilicon},
                                         Processor{"LeadingBlank", "echo ' arm64'\n", notAppleSilicon},
                                         // The tool's own complaint comes first.
                                         Processor{"UnameFails", "echo 'uname: broken' >&2\nexit 1\n",
                                                   "uname: broken\nThis build requires an Apple Silicon Mac.\n"}),
                         [](const auto& instance) { return std::string(instance.param.label); });

// Covers both no argument at all and one that is present but empty. The status is only required to
// be other than 0 and the message only to contain the given words, so the rest of the wording is
// free.
TEST(Script, AMissingOrEmptyPayloadArgumentChangesNothing)
{
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, std::vector<std::string>{""}}) {
        Outcome run = runScript(arguments);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.err.find("Missing payload"), std::string::npos) << run.err;
        EXPECT_EQ(tree("/Library"), (std::map<std::string, std::string>{{"", "d 0755"}}));
    }
}
