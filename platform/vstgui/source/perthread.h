#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace VSTGUI {

// The drawing caches' object for the calling thread. It belongs to the module, not to
// the thread: a thread_local object with a destructor would keep the plug-in's module
// loaded after the host unloads it. The objects go when the module does.
template <class T>
T& moduleObjectForThisThread()
{
    static std::mutex mutex;
    static std::vector<std::unique_ptr<T>> all;
    thread_local T* object = nullptr;
    if (!object) {
        std::lock_guard<std::mutex> lock(mutex);
        object = all.emplace_back(std::make_unique<T>()).get();
    }
    return *object;
}

} // namespace VSTGUI
