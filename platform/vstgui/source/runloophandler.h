/*
 * Supplies the reference count and interface lookup that a host expects of a handler object. The
 * creator starts with one reference, and the object deletes itself when the last is released, so
 * it must be made with new.
 */
#pragma once

#include "pluginterfaces/gui/iplugview.h"

#include <atomic>

namespace VSTGUI {

// Reference counting and interface lookup for the handlers we hand to the host's run loop.
template <class Interface>
class RunLoopHandler : public Interface
{
public:
    virtual ~RunLoopHandler() = default;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid) ||
            Steinberg::FUnknownPrivate::iidEqual(iid, Interface::iid)) {
            // The pointer handed out carries its own reference, which the caller must release.
            addRef();
            *obj = static_cast<Interface*>(this);
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
    Steinberg::uint32 PLUGIN_API release() override
    {
        // The count is kept in a local because the member is gone after the delete.
        Steinberg::uint32 left = --references;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<Steinberg::uint32> references{1};
};

} // namespace VSTGUI
