// The de-esser's editor, its two 729-point response curves included: the cost of a
// timer tick and of a full redraw (editor_redraw.h).
#include "plugins/de-esser/plugin.h"

#include "bench/editor_redraw.h"

namespace {
const bool registered = (vl::bench::registerEditorCosts<vlds::Plugin>("deEsser"), true);
} // namespace
