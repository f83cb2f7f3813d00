/*
 * Keeps the module handle and the bundle's resource folder, worked out from where this code was
 * loaded, from init until exit.
 */
#include "vstgui/lib/vstguiinit.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace VSTGUI {

namespace {
void* moduleHandle = nullptr;
std::string resourcesPath;
} // namespace

// /a/P.vst3/Contents/x/P.so gives /a/P.vst3/Contents/Resources; without Contents two levels up the
// result is empty.
std::string bundleResourcesPathOf(const std::string& modulePath)
{
    std::filesystem::path module(modulePath);
    std::filesystem::path contents = module.parent_path().parent_path();
    if (!module.has_filename() || contents.filename() != "Contents")
        return {};
    return (contents / "Resources").string();
}

void init(void* handle)
{
    moduleHandle = handle;
    // An early return below then leaves no path from a previous init.
    resourcesPath.clear();
    // The module's own file: the address of this function lies inside it.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&init), &info) == 0 || !info.dli_fname)
        return;
    char resolved[PATH_MAX];
    // Links are resolved first, since the folders above a link may not be the bundle's.
    std::string path = realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
    resourcesPath = bundleResourcesPathOf(path);
}

void exit()
{
    moduleHandle = nullptr;
    resourcesPath.clear();
}

void* getModuleHandle() { return moduleHandle; }

// The reference stays bound to the stored string, so a later init or exit changes what the caller
// sees.
const std::string& getBundleResourcesPath() { return resourcesPath; }

} // namespace VSTGUI
