// One full redraw of the vocal delay's editor, its repeat bars included
// (editor_redraw.h).
#include "plugins/vocal-delay/plugin.h"

#include "bench/editor_redraw.h"

BENCHMARK(vl::bench::fullRedraw<vldl::Plugin>)->Name("delayFullRedraw")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
