// The install script against an ordinary user who can write to the system
// plug-in folder or its parent and races it, against a backup folder on a
// volume of its own, and against runs stopped by a signal or a kill.
#include "fixture.h"
#include "script_harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <set>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace script_harness;

namespace {

const fs::path plugIns = systemFolder.parent_path();
const fs::path victims = "/Library/Victims";

struct Owned {
    std::map<std::string, std::string> tree;
    std::map<std::string, std::string> owners;
};

Owned ownedTree(const fs::path& root)
{
    Owned result{tree(root), {}};
    auto owner = [&](const fs::path& path, const std::string& relative) {
        struct stat info { };
        if (::lstat(path.c_str(), &info) == 0)
            result.owners[relative] = std::to_string(info.st_uid) + ":" + std::to_string(info.st_gid);
    };
    owner(root, "");
    if (fs::is_directory(fs::symlink_status(root)))
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
            owner(entry.path(), fs::relative(entry.path(), root).string());
    return result;
}

void chownAll(const fs::path& root, uid_t user, gid_t group)
{
    ASSERT_EQ(::lchown(root.c_str(), user, group), 0) << root;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        ASSERT_EQ(::lchown(entry.path().c_str(), user, group), 0) << entry.path();
}

bool isStage(const std::string& name) { return name.rfind(".vl-plugins-stage.", 0) == 0; }

bool isRealFolder(const fs::path& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The attacker, as an ordinary user, until killed. Her bait folder holds,
// for each bundle, a Contents that is a link to the victims' folder. Every
// stage folder she finds she renames away and replaces with a link to the
// bait; when she may, she does the same to the system folder itself, while a
// run holds the lock. With a trigger she waits until the root copy opens
// that file of her payload, so that her first swap lands in the middle of
// the copy. Each swap she tries, whether the system lets it happen or not,
// is counted in tries.
[[noreturn]] void attack(uid_t user, gid_t group, const fs::path& bait, const fs::path& tries, const fs::path& trigger)
{
    if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)
        ::_exit(90);
    for (const std::string& name : bundles) {
        fs::create_directory(bait / name);
        fs::create_directory_symlink(victims, bait / name / "Contents");
    }
    if (!trigger.empty()) {
        const int watcher = ::inotify_init1(0);
        ::inotify_add_watch(watcher, trigger.c_str(), IN_OPEN);
        char event[4096];
        if (::read(watcher, event, sizeof event) <= 0)
            ::_exit(91);
    }
    long count = 0, serial = 0;
    auto swap = [&](const fs::path& place, const fs::path& to) {
        // Renamed into place, so that a kill at any moment leaves a whole count.
        const fs::path next = tries.string() + ".next";
        fixture::writeFile(next, std::to_string(++count));
        ::rename(next.c_str(), tries.c_str());
        const fs::path aside = place.string() + ".taken" + std::to_string(++serial);
        if (::rename(place.c_str(), aside.c_str()) == 0)
            ::symlink(to.c_str(), place.c_str());
    };
    for (;;) {
        std::vector<std::string> stages;
        for (const fs::path& parent : {systemFolder, backupBase}) {
            try {
                for (const fs::directory_entry& entry : fs::directory_iterator(parent))
                    if (isStage(entry.path().filename().string()) && isRealFolder(entry.path())) {
                        stages.push_back(entry.path().filename().string());
                        swap(entry.path(), bait);
                    }
            } catch (const fs::filesystem_error&) {
                // Gone or not readable at this moment: look again.
            }
        }
        // The whole system folder: to a copy in which every stage she has
        // seen leads to the bait, or, with none seen, to the victims' folder.
        if (fs::exists(lockFolder) && isRealFolder(systemFolder) && ::access(plugIns.c_str(), W_OK) == 0) {
            const fs::path mirror = bait.string() + "-system" + std::to_string(serial);
            fs::create_directory(mirror);
            for (const std::string& stage : stages)
                ::symlink(bait.c_str(), (mirror / stage).c_str());
            swap(systemFolder, stages.empty() ? victims : mirror);
        }
    }
}

struct Writable {
    const char* label;
    mode_t systemMode;
    bool groupOwned; // the system folder belongs to her group
    mode_t parentMode;
};

class LinkRace : public testing::TestWithParam<Writable>
{ };

// Two tries each: one on her payload with a large file added, where she
// swaps while the root copy is inside it (a run that then fails its
// signature check), and one on the untouched payload, where she swaps
// whatever she can for the whole run, its commit included.
TEST_P(LinkRace, NeverChangesARootFileOutsideTheSuitesFolders)
{
    const Writable& c = GetParam();
    const passwd* nobody = ::getpwnam("nobody");
    const group* nogroup = ::getgrnam("nogroup");
    ASSERT_TRUE(nobody && nogroup);
    const fs::path large = "Contents/Resources/large.bin";

    for (const bool duringTheCopy : {true, false}) {
        SCOPED_TRACE(duringTheCopy ? "swapped during the copy" : "swapped throughout");
        for (const fs::directory_entry& entry : fs::directory_iterator("/Library"))
            fs::remove_all(entry.path());
        fs::create_directories(systemFolder);
        ASSERT_EQ(::chown(systemFolder.c_str(), 0, c.groupOwned ? nogroup->gr_gid : 0), 0);
        fs::permissions(systemFolder, static_cast<fs::perms>(c.systemMode));
        fs::permissions(plugIns, static_cast<fs::perms>(c.parentMode));
        // Root's folder, laid out like a bundle's Contents, where a copy
        // through her link would land, with a root-only file in it.
        fs::create_directories(victims / large.parent_path().lexically_relative("Contents"));
        fixture::writeFile(victims / large.lexically_relative("Contents"), "root's own\n");
        fs::permissions(victims / large.lexically_relative("Contents"), fs::perms::owner_read | fs::perms::owner_write);
        const Owned before = ownedTree(victims);

        PayloadCopy payload;
        if (duringTheCopy)
            fixture::writeFile(payload.path() / bundles[0] / large, std::string(16 << 20, 'x'));
        chownAll(payload.path(), nobody->pw_uid, nogroup->gr_gid);
        fs::permissions(payload.path().parent_path(),
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fixture::TempDir dir;
        fs::permissions(dir.path(), fs::perms::all);
        const fs::path bait = dir / "bait";
        fs::create_directory(bait);
        chownAll(bait, nobody->pw_uid, nogroup->gr_gid);
        const fs::path count = dir / "tries";

        const pid_t attacker = ::fork();
        ASSERT_GE(attacker, 0);
        if (attacker == 0)
            attack(nobody->pw_uid, nogroup->gr_gid, bait, count,
                   duringTheCopy ? payload.path() / bundles[0] / large : fs::path());
        const Outcome run = runScript(scriptArguments(payload.path()));
        ::kill(attacker, SIGKILL);
        int status = 0;
        ::waitpid(attacker, &status, 0);

        const Owned after = ownedTree(victims);
        EXPECT_EQ(after.tree, before.tree) << run.err;
        EXPECT_EQ(after.owners, before.owners);
        // She did race the run.
        EXPECT_TRUE(fs::exists(count) && std::stol(fixture::readFile(count)) > 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Script, LinkRace,
                         testing::Values(Writable{"SystemFolderForEveryone", 0777, false, 0755},
                                         Writable{"SystemFolderForHerGroup", 0775, true, 0755},
                                         Writable{"ParentForEveryone", 0755, false, 0777}),
                         [](const auto& test) { return std::string(test.param.label); });

// Backups on a small volume of their own, too small for an old bundle: the
// run is refused before anything is touched.
TEST(ScriptVolumes, ABackupFolderOnAnotherVolumeIsRefusedUpFront)
{
    uintmax_t payloadBytes = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(packagedPayload()))
        if (entry.is_regular_file())
            payloadBytes += entry.file_size();
    // Room for the staged bundles, none for an old bundle beside them.
    const uintmax_t volumeBytes = payloadBytes * 2 + (1u << 20);
    for (const std::string& name : bundles)
        installOldBundle(name);
    fixture::writeFile(systemFolder / bundles[0] / "Contents/Resources/large.bin", std::string(volumeBytes, 'x'));
    fs::create_directories(backupBase);
    const std::string options = "mode=0755,size=" + std::to_string(volumeBytes);
    ASSERT_EQ(::mount("vl-small-volume", backupBase.c_str(), "tmpfs", 0, options.c_str()), 0);
    struct Unmount {
        ~Unmount() { unmountBelow(backupBase); }
    } unmount;
    const auto before = tree(systemFolder);

    const Outcome run = runScript(packagedPayload());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "The backup folder " + backupBase.string() + " is on another volume than " + systemFolder.string() +
                  ": a replaced plug-in could not be moved there whole. Nothing was installed.\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(tree(systemFolder), before);
    EXPECT_TRUE(fs::is_empty(backupBase));
}

// A run killed while staging leaves its stage folder and its lock. Once an
// administrator has removed the lock, the next run installs and removes the
// stage folder, and one an earlier version left inside the system folder.
TEST(ScriptStaleStage, TheNextSuccessfulRunRemovesAKilledRunsStageFolder)
{
    FaultTools tools;
    tools.plan({"codesign 2 KILL"});
    const Outcome killed = runScript(packagedPayload());
    ASSERT_EQ(killed.signal, SIGKILL);
    ASSERT_EQ(stageFolders().size(), 1u);
    ASSERT_FALSE(fs::is_empty(stageFolders()[0]));
    const fs::path earlier = systemFolder / ".vl-plugins-stage.Ab12Cd";
    fs::create_directories(earlier);
    fs::copy(packagedPayload() / bundles[0], earlier / bundles[0], fs::copy_options::recursive);
    fs::remove(lockFolder);

    tools.plan({});
    const Outcome next = runScript(packagedPayload());
    ASSERT_EQ(next.status, 0) << next.err;
    EXPECT_TRUE(stageFolders().empty());
    EXPECT_EQ(entries(systemFolder), std::set<std::string>(bundles.begin(), bundles.end()));
}

// A terminate signal that arrives the moment the lock is made: the run ends
// with status 1 and takes its lock with it.
TEST(ScriptLock, ASignalRightAfterTheLockIsTakenLeavesNoLock)
{
    fixture::TempDir dir;
    fs::copy_file("/usr/bin/mkdir", dir / "real-mkdir");
    fixture::writeFile(dir / "mkdir",
                       "#!/bin/sh\n'" + (dir / "real-mkdir").string() +
                           "' \"$@\" || exit\n"
                           "for last; do :; done\n"
                           "if [ \"$last\" = '" +
                           lockFolder.string() + "' ]; then kill -s TERM \"$PPID\"; fi\n");
    fs::permissions(dir / "mkdir", fs::perms::owner_all);
    fs::permissions(dir / "real-mkdir", fs::perms::owner_all);
    ASSERT_EQ(::mount((dir / "mkdir").c_str(), "/usr/bin/mkdir", nullptr, MS_BIND, nullptr), 0);
    const Outcome run = runScript(packagedPayload());
    ::umount2("/usr/bin/mkdir", MNT_DETACH);

    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(fs::exists(lockFolder));
    EXPECT_TRUE(entries(systemFolder).empty());
}

} // namespace
