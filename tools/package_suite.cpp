// Assembles the installer bundle from the built plug-in bundles:
//   <app>/Contents/MacOS/VL Plugins Installer        (when an executable is given)
//   <app>/Contents/Resources/Payload/<bundles>       (each signed)
//   <app>/Contents/Resources/manifest.json           (what the installer's walk sees)
//   <app>/Contents/Resources/<documents>
// and signs the whole app last.
#include "installer_core.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;

namespace {

// Everything one run needs. The executable, bundles and resources may stay empty; parse() insists
// on the rest.
struct Options {
    fs::path app, codesign, identity, executable;
    std::string version;
    std::vector<fs::path> bundles, resources;
};

// Reads strict option/value pairs. A repeated --bundle or --resource adds to its list, while a
// repeat of another option replaces the earlier value.
Options parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (i + 1 >= argc)
            throw std::invalid_argument("missing value after " + option);
        // The next argument is taken as the value whatever it looks like: in "--app --version 1",
        // app becomes "--version" and "1" is then rejected as an unknown option.
        std::string value = argv[++i];
        if (option == "--app")
            options.app = value;
        else if (option == "--codesign")
            options.codesign = value;
        else if (option == "--identity")
            options.identity = value;
        else if (option == "--executable")
            options.executable = value;
        else if (option == "--version")
            options.version = value;
        else if (option == "--bundle")
            options.bundles.emplace_back(value);
        else if (option == "--resource")
            options.resources.emplace_back(value);
        else
            throw std::invalid_argument("unknown option " + option);
    }
    if (options.app.empty() || options.codesign.empty() || options.identity.empty() || options.version.empty())
        throw std::invalid_argument("--app, --codesign, --identity and --version are required");
    return options;
}

// Index of a bundle in the suite's own list, which serves both as a membership check and as the
// sort key in package(). The match is on the exact file name, so a bundle path must not end in a
// slash, which would make its filename() empty.
size_t suitePosition(const std::string& name)
{
    auto it = std::find(InstallerCore::names.begin(), InstallerCore::names.end(), name);
    if (it == InstallerCore::names.end())
        throw std::invalid_argument("not one of the suite's bundles: " + name);
    return static_cast<size_t>(it - InstallerCore::names.begin());
}

void sign(const Options& options, const fs::path& path)
{
    InstallerCore::run(options.codesign.string(), {"--sign", options.identity.string(), path.string()});
}

// Name checks come before the old app is removed, so an unknown or repeated bundle leaves the
// earlier output untouched.
void package(const Options& options)
{
    std::vector<fs::path> bundles = options.bundles;
    // Called only for its throw. The sort can't stand in for this check, as it has nothing to
    // compare when a single bundle is given.
    for (const fs::path& bundle : bundles)
        suitePosition(bundle.filename().string());
    // Suite order makes the manifest independent of the command line and puts equal names side by
    // side, which adjacent_find relies on: with a suite of A, B, C, the input C, A, C becomes A,
    // C, C.
    std::sort(bundles.begin(), bundles.end(), [](const fs::path& a, const fs::path& b) {
        return suitePosition(a.filename().string()) < suitePosition(b.filename().string());
    });
    if (std::adjacent_find(bundles.begin(), bundles.end(), [](const fs::path& a, const fs::path& b) {
            return a.filename() == b.filename();
        }) != bundles.end())
        throw std::invalid_argument("a bundle is given twice");

    // A fresh app every time, so nothing of an earlier run lingers in it.
    fs::remove_all(options.app);
    fs::path contents = options.app / "Contents";
    fs::path resources = contents / "Resources";
    fs::path payload = resources / "Payload";
    fs::create_directories(contents / "MacOS");
    fs::create_directories(payload);

    // copy_file refuses to overwrite, so two documents with the same file name stop the run.
    for (const fs::path& document : options.resources)
        fs::copy_file(document, resources / document.filename());
    if (!options.executable.empty())
        fs::copy_file(options.executable, contents / "MacOS" / "VL Plugins Installer");

    SuiteManifest manifest{"vl-plugins", options.version, "arm64", {}};
    for (const fs::path& bundle : bundles) {
        std::string name = bundle.filename().string();
        fs::path copy = payload / name;
        // Symlinks are copied as links instead of being followed, which keeps the bundle's
        // internal layout.
        fs::copy(bundle, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        // Signed before hashing: the signature lives inside the bundle, so the
        // manifest must list it as the installer's walk will find it.
        sign(options, copy);
        manifest.plugins.push_back({name, InstallerCore::files(copy)});
    }

    // Written after the loop, once every signed copy has been listed.
    std::ofstream out(resources / "manifest.json", std::ios::binary | std::ios::trunc);
    out << manifest.encode();
    // Closing flushes the buffer, so a late write error also shows up in the check below.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + (resources / "manifest.json").string());

    // Last, so the app's seal covers the manifest and the signed payload.
    sign(options, options.app);

    // A partial suite is accepted; the absent bundles are merely reported.
    std::cout << "Packaged " << bundles.size() << " of " << InstallerCore::names.size() << " plug-in bundles into "
              << options.app.string() << "\n";
    for (std::string_view name : InstallerCore::names)
        if (std::none_of(bundles.begin(), bundles.end(), [&](const fs::path& b) { return b.filename() == name; }))
            std::cout << "  not built yet: " << name << "\n";
}

} // namespace

int main(int argc, char** argv)
{
    try {
        package(parse(argc, argv));
    } catch (const std::exception& e) {
        // Filesystem errors arrive here too, since they derive from std::exception. Exit code 1
        // lets a calling build step stop.
        std::cerr << "package_suite: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
