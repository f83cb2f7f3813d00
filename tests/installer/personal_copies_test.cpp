// The refresh of personal copies, without the application: each copy is at
// every moment the whole old or the whole new bundle, whichever step fails.
#include "fixture.h"
#include "personal_copies.h"
#include "script_harness.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <sys/mount.h>

using namespace script_harness;
using fixture::TempDir;

namespace {

const std::string gate = "VL Gate.vst3";

std::string failureOf(const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no failure";
}

class PersonalCopies : public testing::Test
{
protected:
    TempDir home;
    fs::path personal = home / "VST3";
    fs::path backup = home / "Personal Backups/B";
    std::map<std::string, std::string> oldGate;

    void SetUp() override
    {
        fs::create_directories(personal);
        fs::copy(packagedPayload() / gate, personal / gate, fs::copy_options::recursive);
        fixture::writeFile(personal / gate / "Contents/previous-version.txt", "previous\n");
    }

    void TearDown() override { unmountBelow(home.path()); }

    void refresh() { personal_copies::refresh(personal, packagedPayload(), backup); }
};

} // namespace

TEST_F(PersonalCopies, OnlyExistingCopiesAreReplacedAndTheOldOnesKept)
{
    fixture::writeFile(personal / "Other.vst3/Contents/keep.txt", "someone else's\n");
    const auto old = tree(personal / gate);
    const auto other = tree(personal / "Other.vst3");

    refresh();

    EXPECT_EQ(tree(personal / gate), tree(packagedPayload() / gate));
    EXPECT_EQ(tree(personal / "Other.vst3"), other);
    EXPECT_EQ(entries(personal), (std::set<std::string>{gate, "Other.vst3"}));
    EXPECT_EQ(entries(backup), std::set<std::string>{gate});
    EXPECT_EQ(tree(backup / gate), old);
}

TEST_F(PersonalCopies, AnOldCopyThatCannotBeRemovedWhollyLeavesTheNewCopyWholeAndSaysSo)
{
    // An item inside the old copy that no one can remove.
    pin(personal / gate / "Contents/locked");
    const auto old = tree(personal / gate);

    const std::string failure = failureOf([&] { refresh(); });

    EXPECT_EQ(tree(personal / gate), tree(packagedPayload() / gate));
    EXPECT_EQ(tree(backup / gate), old);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(
        failure, match,
        std::regex(
            "The previous copy of \u201CVL Gate\\.vst3\u201D couldn\u2019t be removed \\(.+\\)\\. The new copy is "
            "in place; the old one stays hidden as \u201C" +
            personal.string() + "/(\\.vl-plugins-[0-9A-F-]{36}\\.vst3)\u201D until the next installation removes it")))
        << failure;
    // What is left of the old copy keeps its hidden name, where the message says.
    EXPECT_EQ(entries(personal), (std::set<std::string>{gate, match[1].str()}));

    // The next refresh removes it, and only it.
    unmountBelow(home.path());
    fixture::writeFile(personal / ".vl-plugins-notes.vst3/keep.txt", "not one of ours\n");
    personal_copies::refresh(personal, packagedPayload(), home / "Personal Backups/C");
    EXPECT_EQ(entries(personal), (std::set<std::string>{gate, ".vl-plugins-notes.vst3"}));
    EXPECT_EQ(tree(personal / gate), tree(packagedPayload() / gate));
}

TEST_F(PersonalCopies, AnOldCopyThatCannotBeMovedAsideStaysAndTheNewOneGoes)
{
    // A mount point cannot be renamed.
    if (::mount((personal / gate).c_str(), (personal / gate).c_str(), nullptr, MS_BIND, nullptr) != 0)
        FAIL() << "cannot bind " << personal / gate;
    const auto old = tree(personal / gate);

    const std::string failure = failureOf([&] { refresh(); });

    EXPECT_EQ(failure, "\u201CVL Gate.vst3\u201D couldn\u2019t be moved: Device or resource busy");
    EXPECT_EQ(tree(personal / gate), old);
    EXPECT_EQ(entries(personal), std::set<std::string>{gate});
}

// Faults made by a hook on the codesign call that verifies the new copy.
struct NewCopyFault {
    const char* label;
    const char* hook; // shell lines; $last is the verified copy
    const char* failure;
};

class PersonalCopyNewCopyFault : public PersonalCopies, public testing::WithParamInterface<NewCopyFault>
{ };

TEST_P(PersonalCopyNewCopyFault, LeavesTheOldCopyInPlace)
{
    const auto old = tree(personal / gate);
    FaultTools tools;
    const fs::path hook = tools.hook("new-copy", std::string("for last; do :; done\n") + GetParam().hook);
    tools.plan({"codesign 1 hook " + hook.string()});

    const std::string failure = failureOf([&] { refresh(); });

    EXPECT_TRUE(std::regex_match(failure, std::regex(GetParam().failure))) << failure;
    EXPECT_EQ(tree(personal / gate), old);
    EXPECT_EQ(tree(backup / gate), old);
    // The new copy is gone; only a mount point, which cannot go, stays empty.
    for (const std::string& name : entries(personal)) {
        if (name != gate) {
            EXPECT_TRUE(fs::is_empty(personal / name)) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    PersonalCopies, PersonalCopyNewCopyFault,
    testing::Values(
        NewCopyFault{"FailsItsSignature", "echo extra >\"$last/Contents/extra\"\n",
                     "(.|\n)*a sealed resource is missing or invalid\nfile added: (.|\n)*"},
        NewCopyFault{"CannotMoveIn", "mount --bind \"$last\" \"$last\"\n",
                     "\u201C\\.vl-plugins-[0-9A-F-]{36}\\.vst3\u201D couldn\u2019t be moved: Device or resource busy"}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(PersonalCopyNames, AreNewUpperCaseVersionFourUuids)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string uuid = personal_copies::newUuid();
        EXPECT_TRUE(
            std::regex_match(uuid, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
            << uuid;
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 100u);
}

// Bytes a copy of folder takes on a tmpfs: whole pages per file.
static uintmax_t pagesOf(const fs::path& folder)
{
    uintmax_t bytes = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            bytes += (entry.file_size() + 4095) / 4096 * 4096;
    return bytes;
}

// The personal folder's volume holds the old copy but has no room for the
// new one beside it: the failure says so, and the old copy stays.
TEST_F(PersonalCopies, AFullVolumeIsReportedAsSuch)
{
    const fs::path full = home / "Full";
    fs::create_directories(full);
    const uintmax_t size = pagesOf(personal / gate) + pagesOf(packagedPayload() / gate) / 2;
    const std::string options = "mode=0755,size=" + std::to_string(size);
    ASSERT_EQ(::mount("vl-full", full.c_str(), "tmpfs", 0, options.c_str()), 0);
    fs::copy(personal / gate, full / gate, fs::copy_options::recursive);
    const auto old = tree(full / gate);

    const std::string failure = failureOf([&] { personal_copies::refresh(full, packagedPayload(), backup); });

    EXPECT_NE(failure.find("No space left on device"), std::string::npos) << failure;
    EXPECT_EQ(tree(full / gate), old);
    EXPECT_EQ(entries(full), std::set<std::string>{gate});
}
