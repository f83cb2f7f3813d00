#pragma once

#include "../cframe.h"

namespace Steinberg::Linux {
class IRunLoop;
}

namespace VSTGUI::X11 {

// Opening a frame with PlatformType::kX11EmbedWindowID needs the host's run loop:
// window events and timers are served from it, on the host's main thread.
struct FrameConfig : IPlatformFrameConfig {
    Steinberg::Linux::IRunLoop* runLoop{nullptr};
};

} // namespace VSTGUI::X11
