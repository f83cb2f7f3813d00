// One full redraw of the compressor's and the gate's editors (editor_redraw.h).
#include "plugins/compressor/plugin.h"
#include "plugins/gate/plugin.h"

#include "bench/editor_redraw.h"

BENCHMARK(vl::bench::fullRedraw<vlc::Plugin>)
    ->Name("compressorFullRedraw")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(vl::bench::fullRedraw<vlg::Plugin>)->Name("gateFullRedraw")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
