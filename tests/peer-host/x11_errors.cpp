#include "x11_errors.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <set>
#include <utility>

namespace vlpeer {

namespace {

// Without a window manager the same failed request repeats on every resize
// check; each kind is reported once.
int reportError(Display* display, XErrorEvent* event)
{
    static std::set<std::pair<int, int>> reported;
    if (!reported.insert({event->error_code, event->request_code}).second)
        return 0;
    char text[128] = {};
    XGetErrorText(display, event->error_code, text, sizeof(text));
    std::fprintf(stderr, "X error: %s (request %d.%d, resource 0x%lx); repeats not shown\n", text, event->request_code,
                 event->minor_code, event->resourceid);
    return 0;
}

} // namespace

void reportX11ErrorsInsteadOfExiting() { XSetErrorHandler(reportError); }

} // namespace vlpeer
