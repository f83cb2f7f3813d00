/*
 * Tells whether the host is running by searching a list of applications for its bundle identifier,
 * by default the workspace's current list.
 */
#include "host_application.h"

namespace host_application {

bool superRackRunning(const std::vector<NSRunningApplication>& applications)
{
    for (const NSRunningApplication& application : applications)
        if (application.bundleIdentifier && *application.bundleIdentifier == bundleIdentifier)
            return true;
    return false;
}

bool superRackRunning() { return superRackRunning(NSWorkspace::sharedWorkspace().runningApplications()); }

} // namespace host_application
