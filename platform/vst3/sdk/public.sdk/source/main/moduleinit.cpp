/*
 * Collects functions through the constructors of ModuleInitializer and ModuleTerminator and runs
 * them as the module is entered and left. One count pairs the calls: only the step from 0 to 1
 * runs the initialisers, and only the step back to 0 runs the terminators. The lists are not
 * emptied, so entering again after the last exit runs them again.
 */
#include "public.sdk/source/main/moduleinit.h"

#include <algorithm>
#include <vector>

namespace Steinberg {
namespace {

struct Registered {
    unsigned priority;
    ModuleInitFunction function;
};

// Function-local so that initialisers registered from other static objects
// find the lists built, whatever the order of static construction.
std::vector<Registered>& initializers()
{
    static std::vector<Registered> list;
    return list;
}

std::vector<Registered>& terminators()
{
    static std::vector<Registered> list;
    return list;
}

void runAll(std::vector<Registered>& list)
{
    // The stable sort keeps functions of equal priority in the order they were registered.
    std::stable_sort(list.begin(), list.end(),
                     [](const Registered& a, const Registered& b) { return a.priority < b.priority; });
    for (auto& entry : list)
        entry.function();
}

int entryCount = 0;
void* moduleHandle = nullptr;

} // namespace

ModuleInitializer::ModuleInitializer(ModuleInitFunction function, unsigned priority)
{
    initializers().push_back({priority, std::move(function)});
}

ModuleTerminator::ModuleTerminator(ModuleInitFunction function, unsigned priority)
{
    terminators().push_back({priority, std::move(function)});
}

void* getPlatformModuleHandle() { return moduleHandle; }

bool ModuleEntry::enter(void* handle)
{
    if (++entryCount > 1)
        return true;
    // Set before the initialisers run and cleared after the terminators, so both can ask for the
    // handle.
    moduleHandle = handle;
    runAll(initializers());
    return true;
}

bool ModuleEntry::exit()
{
    // An exit without a matching enter is refused, which keeps the count from going below zero.
    if (entryCount == 0)
        return false;
    if (--entryCount > 0)
        return true;
    runAll(terminators());
    moduleHandle = nullptr;
    return true;
}

} // namespace Steinberg
