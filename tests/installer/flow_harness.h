#pragma once

// The install flow's world: the test program runs as the installer itself,
// from a freshly signed copy of the packaged installer bundle, inside the test
// sandbox and a network namespace of its own. The window is driven by clicks
// on Qt's offscreen platform.
#include <filesystem>
#include <string>
#include <vector>

namespace flow_harness {

namespace fs = std::filesystem;

// Where the test program runs from once it has put itself into the bundle.
inline const fs::path bundleRoot = "/tmp/vl-flow-installer";
inline const fs::path bundle = bundleRoot / "VL Plugins Installer.app";
inline const fs::path payload = bundle / "Contents/Resources/Payload";

// True when this program runs as X.app/Contents/MacOS/<program>.
bool insideBundle();

// Copies the packaged installer bundle, puts this program in as its
// executable, signs the whole again and runs the copy with the same
// arguments. Never returns.
[[noreturn]] void rerunFromFreshBundle(const std::vector<std::string>& arguments);

// A network namespace with nothing in it (the launch-time update check finds
// no server), the offscreen platform and settings under /tmp.
void isolate();

// The home folder of this process, and the places the flow uses in it.
fs::path home();
fs::path personalFolder();
fs::path personalBackups();

// Laid over /usr/bin/codesign while it lives: records every path it is asked
// to verify and can act on the n-th verification of a temporary personal
// copy (a folder named ".vl-plugins-*.vst3"), counted from 1.
class CodesignProbe {
public:
    enum class Action {
        tamper,  // add an unsealed file to the copy, then verify it
        pin,     // verify it, then make it a mount point, which cannot be renamed
    };
    CodesignProbe();
    ~CodesignProbe();
    CodesignProbe(const CodesignProbe&) = delete;

    void on(int verification, Action action);
    std::vector<fs::path> verifiedPaths() const;
    // The verified temporary personal copies, in call order.
    std::vector<fs::path> temporaryCopies() const;

private:
    static inline const fs::path folder = "/tmp/vl-codesign-probe";
};

// Lays a pkexec stand-in with the given shell body over /usr/bin/pkexec
// while it lives.
class PkexecStandIn {
public:
    explicit PkexecStandIn(const std::string& body);
    ~PkexecStandIn();
    PkexecStandIn(const PkexecStandIn&) = delete;

private:
    static inline const fs::path file = "/tmp/vl-pkexec-stand-in";
};

// The argument that makes the test program open the window, click Install,
// wait for the flow to end and write what the window shows into a folder:
// "status", "log" and "buttons" ("install=<0|1> update=<0|1>").
inline constexpr const char* clickInstallFlag = "--click-install-and-report";
int clickInstallAndReport(const fs::path& report);

struct WindowReport {
    std::string status, log, buttons;
};

// Runs the bundled test program as the user "nobody" with
// clickInstallFlag; its home is a fresh folder of its own.
WindowReport clickInstallAsUser();

} // namespace flow_harness
