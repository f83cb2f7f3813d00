/*
 * Lists running applications by reading /proc: a numeric entry is a process, its exe link gives
 * the executable, and the folders above that executable tell whether it belongs to a bundle.
 * Processes are gathered and sorted first; those in a bundle then get a record, with the
 * identifier that property_list::topLevelString finds in Info.plist. Nothing is cached, so each
 * call reads the system afresh.
 */
#include "ns_workspace.h"

#include "property_list.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::optional<std::string> readSmallFile(const fs::path& path)
{
    std::error_code error;
    // Only regular files, or links to them, are opened, since opening a fifo could block. An empty
    // file gives an empty string, not nothing.
    if (!fs::is_regular_file(path, error))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// X.app for an executable at X.app/Contents/MacOS/<program>.
std::optional<fs::path> applicationBundle(const fs::path& executable)
{
    fs::path macos = executable.parent_path();
    fs::path contents = macos.parent_path();
    fs::path bundle = contents.parent_path();
    if (macos.filename() != "MacOS" || contents.filename() != "Contents" || bundle.extension() != ".app" ||
        bundle.filename() == ".app")
        return std::nullopt;
    return bundle;
}

} // namespace

NSWorkspace& NSWorkspace::sharedWorkspace()
{
    static NSWorkspace workspace;
    return workspace;
}

std::vector<NSRunningApplication> NSWorkspace::runningApplications() const
{
    std::vector<std::pair<pid_t, fs::path>> processes;
    std::error_code error;
    // A failing step sets error and ends the loop without throwing, so the processes gathered up
    // to then are still used.
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // Processes of other users, kernel threads and ones that just ended
        // have no executable to read; they are passed over.
        std::error_code unreadable;
        fs::path executable = fs::read_symlink(it->path() / "exe", unreadable);
        if (unreadable || executable.empty() || !executable.is_absolute())
            continue;
        processes.emplace_back(static_cast<pid_t>(std::strtol(name.c_str(), nullptr, 10)), executable);
    }
    // Directory order is unspecified. Pairs compare by pid first, as numbers, so 9 comes before
    // 10.
    std::sort(processes.begin(), processes.end());

    std::vector<NSRunningApplication> applications;
    for (const auto& [pid, executable] : processes) {
        std::optional<fs::path> bundle = applicationBundle(executable);
        if (!bundle)
            continue;
        NSRunningApplication application;
        application.processIdentifier = pid;
        application.executableURL = executable;
        application.bundleURL = *bundle;
        // A missing or unparsable Info.plist leaves the identifier empty but keeps the application
        // in the list.
        if (std::optional<std::string> plist = readSmallFile(*bundle / "Contents/Info.plist"))
            application.bundleIdentifier = property_list::topLevelString(*plist, "CFBundleIdentifier");
        applications.push_back(std::move(application));
    }
    return applications;
}
