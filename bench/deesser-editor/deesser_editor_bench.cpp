// Cost of one timer tick of the de-esser's editor, its two 729-point response
// curves included (see editor_redraw.h).
#include "editor_redraw.h"
#include "plugin.h"

VL_EDITOR_REDRAW_BENCHMARK(vlds::Plugin);
