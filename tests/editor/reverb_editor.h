#pragma once
// The vocal reverb's editor opened offscreen on a controller of our own.
#include "editor_harness.h"
#include "plugin.h"

namespace editor_test {

using ReverbEditor = EditorHarness<vlr::Plugin>;

} // namespace editor_test
