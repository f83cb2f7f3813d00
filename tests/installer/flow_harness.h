#pragma once

// The install flow's world: the test program runs as the installer itself,
// from a freshly signed copy of the packaged installer bundle, inside the test
// sandbox and a network namespace of its own. The window is driven by clicks
// on Qt's offscreen platform.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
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
class CodesignProbe
{
public:
    enum class Action {
        tamper, // add an unsealed file to the copy, then verify it
        pin, // verify it, then make it a mount point, which cannot be renamed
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
class PkexecStandIn
{
public:
    explicit PkexecStandIn(const std::string& body);
    ~PkexecStandIn();
    PkexecStandIn(const PkexecStandIn&) = delete;

private:
    static inline const fs::path file = "/tmp/vl-pkexec-stand-in";
};

// Laid over /usr/bin/uname, the install script's first tool, while it lives:
// a run of the script stops there, having said so, until the test lets it go
// on; then uname answers as before. A slow script run whose length the test
// decides.
class HeldScript
{
public:
    HeldScript();
    ~HeldScript(); // lets a held run go on
    HeldScript(const HeldScript&) = delete;

    // Waits until a script run is held or giveUp() answers true.
    bool waitUntilHeld(std::chrono::seconds limit, const std::function<bool()>& giveUp) const;
    void release();

private:
    static inline const fs::path folder = "/tmp/vl-held-script";
};

// An X server of the test's own (Xvfb), so that a window can be shown and
// photographed on a real display inside the sandbox.
class VirtualDisplay
{
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    // ":<number>", for DISPLAY.
    const std::string& name() const { return display; }
    // The whole screen as a PNG file.
    void photograph(const fs::path& png) const;

private:
    void stop();
    pid_t server = -1;
    std::string display;
};

// The argument that makes the test program open the window, click Install,
// wait for the flow to end and write what the window shows into a folder:
// "status", "log" and "buttons" ("install=<0|1> update=<0|1>").
inline constexpr const char* clickInstallFlag = "--click-install-and-report";
int clickInstallAndReport(const fs::path& report);

// As clickInstallFlag, with the window shown on the display in DISPLAY.
// Before the click it also writes "status-frame" (the status label's place on
// the screen: "x y width height") and, for each text of referenceTexts,
// "status-<index>.png": the label's pixels on the screen showing that text.
inline constexpr const char* clickInstallOnDisplayFlag = "--click-install-on-display";
int clickInstallOnDisplay(const fs::path& report, const std::vector<std::string>& referenceTexts);

struct WindowReport {
    std::string status, log, buttons;
};

// Runs the bundled test program as the user "nobody" with
// clickInstallFlag; its home is a fresh folder of its own.
WindowReport clickInstallAsUser();

} // namespace flow_harness
