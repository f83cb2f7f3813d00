// The compressor's and the gate's editors: the cost of a timer tick and of a full
// redraw (editor_redraw.h).
#include "plugins/compressor/plugin.h"
#include "plugins/gate/plugin.h"

#include "bench/editor_redraw.h"

namespace {
const bool registered = (vl::bench::registerEditorCosts<vlc::Plugin>("compressor"),
                         vl::bench::registerEditorCosts<vlg::Plugin>("gate"), true);
} // namespace
