// The sandboxed tests must leave the machine's own /Library as it was: absent
// on this machine, or unchanged where it exists. The first test records it
// before any of them runs, the second compares after all of them.
#include "fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

const fs::path record = fs::path(VL_TEST_ARTEFACTS) / "real-library.before";

std::string describe(const fs::path& root)
{
    if (!fs::exists(fs::symlink_status(root)))
        return "absent\n";
    std::vector<std::string> lines;
    auto line = [&](const fs::path& path) {
        std::ostringstream out;
        struct stat info { };
        ::lstat(path.c_str(), &info);
        out << fs::relative(path, root.parent_path()).string() << " " << std::oct << info.st_mode << std::dec << " ";
        if (S_ISREG(info.st_mode))
            out << info.st_size << " " << info.st_mtim.tv_sec << "." << info.st_mtim.tv_nsec;
        else if (S_ISLNK(info.st_mode))
            out << fs::read_symlink(path).string();
        lines.push_back(out.str());
    };
    line(root);
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment(error))
        line(it->path());
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    return text;
}

} // namespace

TEST(RealLibrary, Record) { fixture::writeFile(record, describe("/Library")); }

TEST(RealLibrary, UnchangedAfterTheSandboxedTests)
{
    ASSERT_TRUE(fs::exists(record)) << "run with the Record test first (a CTest fixture does)";
    EXPECT_EQ(describe("/Library"), fixture::readFile(record));
}
