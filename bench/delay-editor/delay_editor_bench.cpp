// The vocal delay's editor, its repeat bars included: the cost of a timer tick and of
// a full redraw (editor_redraw.h).
#include "plugins/vocal-delay/plugin.h"

#include "bench/editor_redraw.h"

namespace {
const bool registered = (vl::bench::registerEditorCosts<vldl::Plugin>("delay"), true);
} // namespace
