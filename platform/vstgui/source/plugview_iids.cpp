// The SDK library as packaged defines no interface ids for the plug-in view and the
// Linux run loop. These definitions are weak, so one in the SDK library wins if it
// appears there.
#include "pluginterfaces/gui/iplugview.h"

namespace Steinberg {

__attribute__((weak)) const FUID IPlugView::iid(IPlugView_iid);
__attribute__((weak)) const FUID IPlugFrame::iid(IPlugFrame_iid);

namespace Linux {
__attribute__((weak)) const FUID IEventHandler::iid(IEventHandler_iid);
__attribute__((weak)) const FUID ITimerHandler::iid(ITimerHandler_iid);
__attribute__((weak)) const FUID IRunLoop::iid(IRunLoop_iid);
} // namespace Linux

} // namespace Steinberg
