// Cost of one timer tick of the vocal delay's editor, its repeat bars included
// (see editor_redraw.h).
#include "editor_redraw.h"
#include "plugin.h"

VL_EDITOR_REDRAW_BENCHMARK(vldl::Plugin);
