// A module in a bundle's layout, to check that VSTGUI finds the bundle from inside it.
#include "vstgui/lib/vstguiinit.h"

extern "C" __attribute__((visibility("default"))) const char* initAndGetResources(void* handle)
{
    VSTGUI::init(handle);
    return VSTGUI::getBundleResourcesPath().c_str();
}
