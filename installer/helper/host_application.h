#pragma once

#include "ns_workspace.h"

#include <string_view>
#include <vector>

// The host the plug-ins are made for, which must not run while they are replaced.
namespace host_application {

inline constexpr std::string_view bundleIdentifier = "com.WavesAudio.SuperRack-Performer";

// True at the first application whose bundle identifier is exactly the
// host's; applications without one are passed over.
bool superRackRunning(const std::vector<NSRunningApplication>& applications);

// The same for the workspace's running applications now.
bool superRackRunning();

} // namespace host_application
