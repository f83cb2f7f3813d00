#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// A running application: a process whose executable lies directly in the
// Contents/MacOS folder of an application bundle (X.app).
struct NSRunningApplication {
    pid_t processIdentifier = 0;
    std::filesystem::path executableURL;
    std::filesystem::path bundleURL;
    // CFBundleIdentifier of X.app/Contents/Info.plist (an XML property list);
    // nothing when the bundle has no readable identifier.
    std::optional<std::string> bundleIdentifier;
};

class NSWorkspace
{
public:
    static NSWorkspace& sharedWorkspace();

    // A snapshot of the processes this user may inspect, in process order.
    std::vector<NSRunningApplication> runningApplications() const;
};
