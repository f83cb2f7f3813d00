// Runs inside the test sandbox, where /usr/bin/mv is our stand-in for the
// target system's mv.
#include "fixture.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

using namespace fixture;

namespace {

struct Move {
    const char* label;
    bool noFollow; // -h
    bool moved;
    const char* expected; // where the folder ends, relative to the test folder
};

class MvTarget : public testing::TestWithParam<Move>
{ };

// A link to a folder at the target: without -h the folder goes into the
// linked folder; with -h it is not followed, and a folder cannot replace a
// link, so the move fails and both stay.
TEST_P(MvTarget, ALinkToAFolderIsFollowedOnlyWithoutH)
{
    TempDir dir;
    writeFile(dir / "source/file.txt", "moved\n");
    fs::create_directory(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "target");
    std::vector<std::string> arguments;
    if (GetParam().noFollow)
        arguments.push_back("-h");
    arguments.push_back((dir / "source").string());
    arguments.push_back((dir / "target").string());

    const ToolResult result = runTool("/usr/bin/mv", arguments);

    EXPECT_EQ(result.status == 0, GetParam().moved) << result.output;
    EXPECT_EQ(readFile(dir / GetParam().expected / "file.txt"), "moved\n");
    EXPECT_EQ(fs::is_empty(dir / "elsewhere"), !GetParam().moved);
    EXPECT_TRUE(fs::is_symlink(dir / "target"));
}

INSTANTIATE_TEST_SUITE_P(Mv, MvTarget,
                         testing::Values(Move{"Follows", false, true, "elsewhere/source"},
                                         Move{"RefusesTheLink", true, false, "source"}),
                         [](const auto& test) { return std::string(test.param.label); });

// Across volumes a move is a copy and a removal: a copy that fails leaves the
// source whole.
TEST(Mv, AcrossVolumesCopiesAndAFailedCopyKeepsTheSource)
{
    TempDir dir;
    writeFile(dir / "source/small.txt", "small\n");
    writeFile(dir / "large/big.bin", std::string(1 << 20, 'x'));
    fs::create_directory(dir / "volume");
    ASSERT_EQ(::mount("vl-mv-volume", (dir / "volume").c_str(), "tmpfs", 0, "size=256k"), 0);
    struct Unmount {
        fs::path point;
        ~Unmount() { ::umount2(point.c_str(), MNT_DETACH); }
    } unmount{dir / "volume"};

    ToolResult result = runTool("/usr/bin/mv", {"-h", (dir / "source").string(), (dir / "volume/source").string()});
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(readFile(dir / "volume/source/small.txt"), "small\n");
    EXPECT_FALSE(fs::exists(dir / "source"));

    result = runTool("/usr/bin/mv", {"-h", (dir / "large").string(), (dir / "volume/large").string()});
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(readFile(dir / "large/big.bin"), std::string(1 << 20, 'x'));
}

} // namespace
