#pragma once
// Module initialisers and terminators: functions that run when the first
// entry of a module is made and when its last exit is made.
#include <functional>

namespace Steinberg {

using ModuleInitFunction = std::function<void()>;

// Registers a function for the module's first entry. Lower priorities run first.
struct ModuleInitializer {
    explicit ModuleInitializer(ModuleInitFunction function, unsigned priority = 1000);
};

// Registers a function for the module's last exit. Lower priorities run first.
struct ModuleTerminator {
    explicit ModuleTerminator(ModuleInitFunction function, unsigned priority = 1000);
};

// The handle the host gave the module's entry (the dlopen handle on Linux).
void* getPlatformModuleHandle();

namespace ModuleEntry {
// Called by the platform entry points; the counting makes nested entries harmless.
bool enter(void* moduleHandle);
bool exit();
} // namespace ModuleEntry

} // namespace Steinberg
