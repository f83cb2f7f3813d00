#pragma once

#include <string>

namespace VSTGUI {

// Called once when the module loads (the module initialiser registered by the editor
// binding does this with the handle the host passed to the module entry) and once when
// it unloads.
void init(void* moduleHandle);
void exit();

void* getModuleHandle();

// The bundle's Contents/Resources folder, found from the path of the module this code
// is linked into (<bundle>/Contents/<arch>-linux/<name>.so); empty before init() or
// when the module does not sit in a bundle.
const std::string& getBundleResourcesPath();

// The Resources folder of the bundle a module file lies in, or empty when the path
// does not have the bundle's shape.
std::string bundleResourcesPathOf(const std::string& modulePath);

} // namespace VSTGUI
