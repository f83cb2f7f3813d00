#pragma once
// The vocal reverb's editor opened offscreen on a controller of our own.
#include "plugin.h"

#include "editor_fixture.h"

namespace editor_test {

using ReverbEditor = PluginEditor<vlr::Plugin>;

} // namespace editor_test
