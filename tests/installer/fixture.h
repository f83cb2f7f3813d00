#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "manifest.h"

namespace fixture {

namespace fs = std::filesystem;

// A fresh folder under /tmp, removed with everything in it at the end.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    const fs::path& path() const { return root; }
    fs::path operator/(const fs::path& p) const { return root / p; }

private:
    fs::path root;
};

void writeFile(const fs::path& path, const std::string& bytes);
std::string readFile(const fs::path& path);

// SHA-256 in lower-case hex, computed here with OpenSSL's one-shot API so the
// expectations never come from the code under test.
std::string digestOf(const std::string& bytes);

// A bundle folder holding the given files (relative path -> content); returns
// the manifest map of what was written.
std::map<std::string, std::string> makeBundle(const fs::path& bundle, const std::map<std::string, std::string>& files);

// Six complete bundles under payload, each with a nested binary, a resource
// and an empty folder, and a manifest that matches them.
SuiteManifest makeSuite(const fs::path& payload);

// Runs a shell command; returns its standard output and sets status.
std::string shell(const std::string& command, int* status = nullptr);

struct ToolResult {
    int status; // exit status, or -1 when ended by a signal
    std::string output; // standard output and error together
};

// Runs a program directly (no shell), independently of the code under test.
ToolResult runTool(const std::string& program, const std::vector<std::string>& arguments);

} // namespace fixture
