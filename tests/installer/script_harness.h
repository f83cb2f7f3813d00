#pragma once

// Running the install script inside the test sandbox, on the packaged payload,
// and looking at what it left.
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace script_harness {

namespace fs = std::filesystem;

inline const fs::path systemFolder = "/Library/Audio/Plug-Ins/VST3";
inline const fs::path backupBase = "/Library/Application Support/Norbrook/VL Plugins/Backups";
inline const fs::path lockFolder = backupBase / ".installing";

// Written out here rather than taken from the code under test.
inline const std::vector<std::string> bundles = {
    "VL Six Band EQ.vst3",  "VL Compressor.vst3", "VL Gate.vst3",
    "VL Vocal Reverb.vst3", "VL De-Esser.vst3",   "VL Vocal Delay.vst3",
};

inline constexpr const char* lockMessage =
    "Another suite installation is running, or a previous installation stopped. Contact Norbrook if retrying does "
    "not clear this message.\n";

// True inside the sandbox: /Library and /tmp are private tmpfs mounts.
bool insideSandbox();

// The payload folder of the packaged installer bundle.
fs::path packagedPayload();

struct Outcome {
    int status = -1; // exit status, -1 when ended by a signal
    int signal = 0;
    std::string out, err;
};

// A child with its standard output and error captured apart, or sent into
// pipes whose reading ends are closed before it starts.
class Child
{
public:
    enum class Output { captured, readersGone };
    explicit Child(const std::vector<std::string>& arguments, Output output = Output::captured);
    ~Child();
    Child(const Child&) = delete;
    pid_t pid() const { return process; }
    // Reads both streams to their end (so grandchildren holding them are
    // awaited too), then reaps the child.
    Outcome wait();

private:
    pid_t process = -1;
    int outFd = -1, errFd = -1;
    bool reaped = false;
};

// The SHA-256 of each bundle's code seal under payload, in bundle order.
std::vector<std::string> sealDigests(const fs::path& payload);

// payload followed by the seal digests of the packaged payload: the
// arguments of a run on bundles the installer verified there.
std::vector<std::string> scriptArguments(const fs::path& payload);

// /bin/sh -c <embedded script> vl-plugins <arguments...>, as the installer runs it.
std::vector<std::string> scriptCommand(const std::vector<std::string>& arguments);
Outcome runScript(const std::vector<std::string>& arguments);
Outcome runScript(const fs::path& payload);

// The same with standard output and error on pipes nobody reads any more.
Outcome runScriptWithoutReaders(const std::vector<std::string>& arguments);

// The names in folder.
std::set<std::string> entries(const fs::path& folder);

// Every entry below root: "d <mode>", "f <mode> <sha256>" or "l <target>",
// keyed by relative path; {"": "absent"} when root does not exist.
std::map<std::string, std::string> tree(const fs::path& root);

// The dated backup folders under backupBase, the lock and stage folders excluded.
std::vector<fs::path> backupFolders();

// The stage folders under backupBase (".vl-plugins-stage.*"), where a run
// copies the bundles before it installs them.
std::vector<fs::path> stageFolders();

// A copy of the packaged payload of our own, for cases that spoil it.
class PayloadCopy
{
public:
    PayloadCopy();
    ~PayloadCopy();
    PayloadCopy(const PayloadCopy&) = delete;
    const fs::path& path() const { return folder; }

private:
    fs::path folder;
};

// Mounts an empty file system at folder (made when missing) holding one
// file, so that folder itself can be emptied but never removed.
void pin(const fs::path& folder);

// Detaches every mount at or below folder.
void unmountBelow(const fs::path& folder);

// An older version of bundle name at SYSTEM/name: the payload's bundle with
// one extra file, so that old and new differ.
void installOldBundle(const std::string& name);

// A process whose command line names an executable at
// <folder>/<app>/Contents/MacOS/<program>, with an Info.plist holding
// identifier when one is given. Killed at destruction.
class FakeApplication
{
public:
    FakeApplication(const fs::path& folder, const std::string& app, const std::string& program,
                    const std::string& identifier);
    ~FakeApplication();
    FakeApplication(const FakeApplication&) = delete;
    pid_t pid() const { return process; }
    fs::path bundle() const { return bundlePath; }
    void stop();

private:
    fs::path bundlePath;
    pid_t process = -1;
};

// Stand-ins over /usr/bin/{mv,touch,codesign,rm,rmdir,ditto} that count their
// calls and act on a plan (see fault-tool). Removed at destruction.
class FaultTools
{
public:
    static inline const fs::path folder = "/tmp/vl-faults";
    static inline const std::vector<std::string> tools = {"mv", "touch", "codesign", "rm", "rmdir", "ditto"};

    FaultTools();
    ~FaultTools();
    FaultTools(const FaultTools&) = delete;

    // Replaces the plan and starts every count again from zero.
    void plan(const std::vector<std::string>& lines);
    // "tool call arguments" lines, in call order.
    std::vector<std::string> calls() const;
    // The real tool, for hooks.
    static fs::path real(const std::string& tool) { return folder / "real" / tool; }
    // Writes an executable hook script; returns its path.
    fs::path hook(const std::string& name, const std::string& body);
};

} // namespace script_harness
