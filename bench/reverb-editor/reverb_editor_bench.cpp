// The reverb's editor: the cost of a timer tick and of a full redraw (editor_redraw.h).
#include "plugin.h"

#include "bench/editor_redraw.h"

namespace {
const bool registered = (vl::bench::registerEditorCosts<vlr::Plugin>("reverb"), true);
} // namespace
