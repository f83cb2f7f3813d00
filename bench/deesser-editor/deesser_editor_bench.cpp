// One full redraw of the de-esser's editor, its two 729-point response curves
// included (editor_redraw.h).
#include "plugins/de-esser/plugin.h"

#include "bench/editor_redraw.h"

BENCHMARK(vl::bench::fullRedraw<vlds::Plugin>)
    ->Name("deEsserFullRedraw")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);
