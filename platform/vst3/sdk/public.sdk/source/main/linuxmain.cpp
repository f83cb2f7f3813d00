// The module's exported entry points. Linux hosts call ModuleEntry/ModuleExit;
// bundleEntry/bundleExit are the bundle names, doing the same.
#include "public.sdk/source/main/moduleinit.h"
#include "pluginterfaces/base/fplatform.h"

extern "C" {

SMTG_EXPORT_SYMBOL bool ModuleEntry(void* sharedLibraryHandle)
{
    return Steinberg::ModuleEntry::enter(sharedLibraryHandle);
}

SMTG_EXPORT_SYMBOL bool ModuleExit() { return Steinberg::ModuleEntry::exit(); }

SMTG_EXPORT_SYMBOL bool bundleEntry(void* bundle) { return Steinberg::ModuleEntry::enter(bundle); }

SMTG_EXPORT_SYMBOL bool bundleExit() { return Steinberg::ModuleEntry::exit(); }

} // extern "C"
