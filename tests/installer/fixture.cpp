/*
 * Builds the files the installer tests work on and runs helper programs for them. makeSuite calls
 * makeBundle for each plug-in name, which writes the files and records their digests, so the
 * returned manifest matches what is on disk. TempDir owns a folder from constructor to destructor,
 * and paths made from it are valid only that long. Both program runners read the output to its end
 * before they collect the exit status.
 */
#include "fixture.h"

#include "code_seal.h"
#include "installer_core.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fixture {

TempDir::TempDir()
{
    std::string pattern = "/tmp/vl-installer-test.XXXXXX";
    // mkdtemp replaces the X characters in place, so the pattern must be writable and holds the
    // real name afterwards.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    root = pattern;
}

TempDir::~TempDir()
{
    // Errors go into this variable because a destructor must not throw. Each folder is opened up
    // before the iterator steps into it, and links are skipped because changing permissions would
    // follow them to their targets.
    std::error_code ignored;
    // Tests make folders unreadable on purpose; open them up before removing.
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored))
        if (!it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root, ignored);
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    // In bulk: a character at a time takes seconds per plug-in binary in the
    // sanitizer build, and the tests read every file of a bundle many times.
    std::ostringstream bytes;
    // An empty file inserts nothing and sets the fail bit of bytes, but str() still gives the
    // right empty string.
    bytes << in.rdbuf();
    return bytes.str();
}

std::string digestOf(const std::string& bytes) { return codesign::sha256Hex(bytes); }

std::map<std::string, std::string> makeBundle(const fs::path& bundle, const std::map<std::string, std::string>& files)
{
    fs::create_directories(bundle);
    std::map<std::string, std::string> manifest;
    for (const auto& [relative, content] : files) {
        writeFile(bundle / relative, content);
        manifest[relative] = digestOf(content);
    }
    return manifest;
}

SuiteManifest makeSuite(const fs::path& payload)
{
    SuiteManifest suite{"vl-plugins", "0.1.1", "arm64", {}};
    for (std::string_view view : InstallerCore::names) {
        std::string name(view);
        // Cuts the five characters of ".vst3", so "VL Gate.vst3" becomes "VL Gate". A shorter name
        // would make the length wrap around.
        std::string stem = name.substr(0, name.size() - 5);
        // The nul is added as a separate string because a literal would end at it. With the bytes
        // after it, the content shows up code that treats binaries as text.
        auto files = makeBundle(
            payload / name,
            {
                {"Contents/x86_64-linux/" + stem + ".so", "binary of " + stem + std::string(1, '\0') + "\xff\x01"},
                {"Contents/Resources/editor.uidesc", "{\"view\": \"" + stem + "\"}"},
                {"Contents/Info.plist", "<plist/>"},
            });
        // The manifest lists files only, so this folder does not appear in it.
        fs::create_directories(payload / name / "Contents/Resources/empty");
        suite.plugins.push_back({name, files});
    }
    return suite;
}

std::string shell(const std::string& command, int* status)
{
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("popen failed");
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    int code = ::pclose(pipe);
    if (status)
        *status = WIFEXITED(code) ? WEXITSTATUS(code) : -1;
    return out;
}

ToolResult runTool(const std::string& program, const std::vector<std::string>& arguments)
{
    int channel[2];
    if (::pipe(channel) != 0)
        throw std::runtime_error("pipe failed");
    // The pointers refer to the caller's strings, which stay alive until execv has copied them in
    // the child.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(channel[1], 1);
        ::dup2(channel[1], 2);
        ::close(channel[0]);
        ::close(channel[1]);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(channel[1]);
    // Output is drained before waitpid, since a child blocked on a full pipe would never exit. A
    // program that cannot be started shows up as status 127.
    ToolResult result{0, {}};
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(channel[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<size_t>(n));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace fixture
