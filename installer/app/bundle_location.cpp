/*
 * Finds the bundle around the running program by walking up from its executable's resolved path;
 * each function builds on the one before and nothing is cached, so every call reads the link
 * again.
 */
#include "bundle_location.h"

#include "installer_failure.h"

#include <system_error>

namespace fs = std::filesystem;

namespace bundle_location {

fs::path executable()
{
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    if (error)
        throw std::system_error(error);
    return path;
}

fs::path application()
{
    const fs::path program = executable();
    // For /A/X.app/Contents/MacOS/tool the three parents are MacOS, Contents and X.app. The names
    // must match exactly, including case.
    const fs::path macos = program.parent_path();
    const fs::path contents = macos.parent_path();
    const fs::path app = contents.parent_path();
    if (macos.filename() != "MacOS" || contents.filename() != "Contents" || app.extension() != ".app")
        throw InstallerFailure("The installer is not inside an application bundle (expected X.app/Contents/MacOS/): " +
                               program.string());
    return app;
}

fs::path resources()
{
    const fs::path folder = application() / "Contents" / "Resources";
    if (!fs::is_directory(folder))
        throw InstallerFailure("The installer bundle has no Resources folder: " + folder.string());
    return folder;
}

} // namespace bundle_location
