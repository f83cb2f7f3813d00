// Runs inside the test sandbox, where /usr/bin/ditto is our stand-in.
#include "fixture.h"
#include "installer_core.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace fixture;

namespace {

// The two entries are access and modification time. AT_SYMLINK_NOFOLLOW stamps a link itself,
// which also works when its target does not exist.
void setTimes(const fs::path& path, time_t seconds, long nanoseconds)
{
    const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Compares two trees entry by entry with lstat, independently of the copier.
void expectSameTree(const fs::path& a, const fs::path& b)
{
    // The walk over a shows that each of its entries exists in b. Comparing this count with the
    // number of entries in b then rules out extras there. The two root folders are not entries of
    // their own walks, so their own modes and times are not compared.
    size_t count = 0;
    for (auto it = fs::recursive_directory_iterator(a); it != fs::recursive_directory_iterator(); ++it, ++count) {
        fs::path relative = it->path().lexically_relative(a);
        struct stat x {
        }, y{};
        ASSERT_EQ(::lstat(it->path().c_str(), &x), 0);
        ASSERT_EQ(::lstat((b / relative).c_str(), &y), 0) << relative << " missing";
        // st_mode holds the file type along with the permission bits, so a link copied as a plain
        // file already differs here.
        EXPECT_EQ(x.st_mode, y.st_mode) << relative;
        EXPECT_EQ(x.st_uid, y.st_uid) << relative;
        EXPECT_EQ(x.st_gid, y.st_gid) << relative;
        EXPECT_EQ(x.st_mtim.tv_sec, y.st_mtim.tv_sec) << relative;
        EXPECT_EQ(x.st_mtim.tv_nsec, y.st_mtim.tv_nsec) << relative;
        if (S_ISLNK(x.st_mode)) {
            EXPECT_EQ(fs::read_symlink(it->path()), fs::read_symlink(b / relative)) << relative;
        } else if (S_ISREG(x.st_mode)) {
            EXPECT_EQ(readFile(it->path()), readFile(b / relative)) << relative;
        }
    }
    size_t other = 0;
    for (auto it = fs::recursive_directory_iterator(b); it != fs::recursive_directory_iterator(); ++it)
        ++other;
    EXPECT_EQ(count, other);
}

TEST(Ditto, CopiesModesTimesOwnersAndLinks)
{
    TempDir dir;
    fs::path source = dir / "VL Gate.vst3";
    makeBundle(source, {{"Contents/x86_64-linux/VL Gate.so", "so"}, {".hidden", "h"}, {"Contents/Resources/r", "r"}});
    // A copier that only went from file to file would miss this folder, and one that followed
    // links would fail on the dangling one below.
    fs::create_directories(source / "Contents/empty");
    fs::create_symlink("x86_64-linux/VL Gate.so", source / "Contents/relative-link");
    fs::create_symlink("/nonexistent/target", source / "Contents/dangling-link");
    fs::permissions(source / "Contents/x86_64-linux/VL Gate.so", fs::perms(0755));
    fs::permissions(source / ".hidden", fs::perms(0600));
    fs::permissions(source / "Contents/empty", fs::perms(0700));
    // Giving a file to another owner needs root, and so does keeping that owner in the copy.
    ASSERT_EQ(::lchown((source / "Contents/Resources/r").c_str(), 1234, 4321), 0);
    // The times are set after everything has been created, since adding an entry to a folder
    // changes the folder's modification time. Nanoseconds such as 123456789 show whether the copy
    // keeps more than whole seconds.
    setTimes(source / "Contents/x86_64-linux/VL Gate.so", 981173106, 123456789);
    setTimes(source / "Contents/relative-link", 981173107, 5);
    setTimes(source / "Contents/empty", 981173108, 0);
    setTimes(source / "Contents", 981173109, 0);

    ToolResult result = runTool("/usr/bin/ditto", {"--noqtn", source.string(), (dir / "copy.vst3").string()});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
    expectSameTree(source, dir / "copy.vst3");
}

TEST(Ditto, SignedBundleStillVerifiesAfterTheCopy)
{
    TempDir dir;
    makeBundle(dir / "VL Gate.vst3", {{"Contents/a", "a"}, {".b", "b"}});
    fs::create_symlink("a", dir / "VL Gate.vst3/Contents/link");
    // Signing comes after the link is made, so that the signed bundle is complete before it is
    // copied.
    ASSERT_EQ(runTool(VL_TEST_CODESIGN, {"--sign", VL_TEST_IDENTITY, (dir / "VL Gate.vst3").string()}).status, 0);
    // The same command runs twice: it fails while the stage folder is absent, because the tool
    // does not create the parent of its target, and succeeds once the folder exists.
    ASSERT_EQ(
        runTool("/usr/bin/ditto", {"--noqtn", (dir / "VL Gate.vst3").string(), (dir / "stage/VL Gate.vst3").string()})
            .status,
        1)
        << "the parent folder of the target does not exist";
    fs::create_directory(dir / "stage");
    ASSERT_EQ(
        runTool("/usr/bin/ditto", {"--noqtn", (dir / "VL Gate.vst3").string(), (dir / "stage/VL Gate.vst3").string()})
            .status,
        0);
    EXPECT_NO_THROW(InstallerCore::verifySignature(dir / "stage/VL Gate.vst3"));
}

TEST(Ditto, MergesIntoAnExistingFolderAndCopiesSingleFiles)
{
    TempDir dir;
    makeBundle(dir / "src", {{"a", "new a"}, {"sub/b", "b"}});
    makeBundle(dir / "dst", {{"a", "old a"}, {"keep", "k"}});
    // Copying onto an existing folder replaces "a", adds "sub/b" and leaves "keep" alone, so the
    // old content is not cleared first.
    ASSERT_EQ(runTool("/usr/bin/ditto", {(dir / "src").string(), (dir / "dst").string()}).status, 0);
    EXPECT_EQ(readFile(dir / "dst/a"), "new a");
    EXPECT_EQ(readFile(dir / "dst/sub/b"), "b");
    EXPECT_EQ(readFile(dir / "dst/keep"), "k");

    // For a single file the second path names the new file itself, not a folder to put it in.
    ASSERT_EQ(runTool("/usr/bin/ditto", {"--noqtn", (dir / "src/a").string(), (dir / "single").string()}).status, 0);
    EXPECT_EQ(readFile(dir / "single"), "new a");
}

TEST(Ditto, ReportsTheFailingPath)
{
    TempDir dir;
    ToolResult result = runTool("/usr/bin/ditto", {"--noqtn", (dir / "absent").string(), (dir / "to").string()});
    EXPECT_EQ(result.status, 1);
    // The whole text is compared: tool name, failing path, system error and one line feed.
    EXPECT_EQ(result.output, "ditto: " + (dir / "absent").string() + ": No such file or directory\n");
    EXPECT_FALSE(fs::exists(dir / "to"));
    // A source without a target is an error too.
    EXPECT_EQ(runTool("/usr/bin/ditto", {"--noqtn", dir.path().string()}).status, 1);
}

} // namespace
