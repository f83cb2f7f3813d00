#pragma once
// The vocal reverb's editor opened offscreen on a controller of our own, with a
// component handler that records every edit the editor makes.
#include "editor_fixture.h"
#include "plugin.h"

namespace editor_test {

using ReverbEditor = PluginEditor<vlr::Plugin>;

} // namespace editor_test
