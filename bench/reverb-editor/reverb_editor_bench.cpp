// Cost of one timer tick of the reverb's editor (see editor_redraw.h).
#include "editor_redraw.h"
#include "plugin.h"

VL_EDITOR_REDRAW_BENCHMARK(vlr::Plugin);
