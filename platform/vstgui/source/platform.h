#pragma once

#include "vstgui/lib/cframe.h"
#include "vstgui/lib/platform/iplatformframe.h"

#include <memory>

typedef struct _cairo_surface cairo_surface_t;

namespace Steinberg::Linux {
class IRunLoop;
}

namespace VSTGUI::Platform {

std::unique_ptr<IPlatformFrame> createOffscreenFrame(CFrame* frame);
std::unique_ptr<IPlatformFrame> createX11Frame(CFrame* frame, void* parentWindow, IPlatformFrameConfig* config);

// Draws the part rect of the frame into an image surface of the frame's size that
// holds its last picture (serial: see CDrawContext; 0 when it holds nothing useful).
// Returns the area actually drawn: what the views report as changed within rect.
CRect renderFrame(CFrame* frame, cairo_surface_t* image, const CRect& rect, uint64_t serial);

// Run after every timer callback on the host's run loop: the windows handle what
// their connections hold and draw what the callback invalidated.
void afterTimerCallback();

// A serial for a new back buffer, distinct from every earlier one.
uint64_t newSurfaceSerial();

// The host's run loop while a window is open; timers started then run on it. Windows
// add theirs when they open and take it away when they close.
void addRunLoop(Steinberg::Linux::IRunLoop* runLoop);
void removeRunLoop(Steinberg::Linux::IRunLoop* runLoop);
Steinberg::Linux::IRunLoop* currentRunLoop();

} // namespace VSTGUI::Platform
