// One full redraw of the reverb's editor (editor_redraw.h).
#include "plugin.h"

#include "bench/editor_redraw.h"

BENCHMARK(vl::bench::fullRedraw<vlr::Plugin>)->Name("fullRedraw")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
