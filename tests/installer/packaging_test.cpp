// Runs inside the test sandbox: the packaged result is checked with the
// installer's own verification, codesign included.
#include "fixture.h"
#include "installer_core.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace fixture;

namespace {

const std::string guide = std::string(VL_TEST_RESOURCES) + "/Installation Guide.html";
const std::string legal = std::string(VL_TEST_RESOURCES) + "/Legal.txt";

// Runs the packager on bundles made up for the test and looks at the app it writes. A test calls
// makeBuiltBundles first, then package, and only then manifest, which reads what package left on
// disk. GoogleTest builds a new fixture for each test, so no output carries over between them.
class Packaging : public testing::Test
{
protected:
    // Must stay the first member: the paths below are initialised from it, and members are
    // initialised in the order of their declaration.
    TempDir dir;
    fs::path built = dir / "VST3";
    fs::path app = dir / "VL Plugins Installer.app";
    fs::path payload = app / "Contents/Resources/Payload";
    // Maps a bundle's name to what makeBundle returned for it, the digest of each file by its path
    // inside the bundle. This is the same shape as PluginManifest::files, so the two can be
    // compared directly.
    std::map<std::string, std::map<std::string, std::string>> sourceFiles;

    // The bundle's name goes into its module and its editor file, so their digests differ from
    // bundle to bundle and a mix-up would show. The dotfile and the empty file are cases that a
    // walk over the folder could miss.
    void makeBuiltBundles(const std::vector<std::string_view>& names)
    {
        for (std::string_view view : names) {
            std::string name(view);
            sourceFiles[name] = makeBundle(built / name,
                                           {
                                               {"Contents/x86_64-linux/" + name + ".so", "module " + name},
                                               {"Contents/Resources/editor.uidesc", "{\"" + name + "\": 1}"},
                                               {"Contents/Resources/.hidden", ""},
                                           });
            // Added after makeBundle has returned, so sourceFiles knows nothing of it. As the
            // manifest must equal those files plus the signature, an empty folder must not get an
            // entry.
            fs::create_directories(built / name / "Contents/Resources/empty");
        }
    }

    // Takes names by value because it reverses them for the command line. The result is returned
    // unchecked, so that a test can also expect a failure; extra goes at the end, for options such
    // as --executable.
    ToolResult package(std::vector<std::string_view> names, std::vector<std::string> extra = {})
    {
        std::vector<std::string> arguments = {
            "--app", app.string(), "--codesign", VL_TEST_CODESIGN, "--identity", VL_TEST_IDENTITY, "--version",
            "0.1.1", "--resource", guide,        "--resource",     legal};
        // Given in reverse: the manifest still follows the suite's order.
        std::reverse(names.begin(), names.end());
        for (std::string_view name : names) {
            arguments.push_back("--bundle");
            arguments.push_back((built / std::string(name)).string());
        }
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return runTool(VL_TEST_PACKAGER, arguments);
    }

    // Reads the file anew on each call, so a test that packages twice sees the second result.
    SuiteManifest manifest() { return SuiteManifest::decode(readFile(app / "Contents/Resources/manifest.json")); }
};

TEST_F(Packaging, CompleteSuiteValidatesAndEveryBundleIsSigned)
{
    const std::vector<std::string_view> all(InstallerCore::names.begin(), InstallerCore::names.end());
    makeBuiltBundles(all);
    writeFile(dir / "installer", "program");
    ToolResult result = package(all, {"--executable", (dir / "installer").string()});
    ASSERT_EQ(result.status, 0) << result.output;

    SuiteManifest m = manifest();
    EXPECT_EQ(m.product, "vl-plugins");
    EXPECT_EQ(m.version, "0.1.1");
    EXPECT_EQ(m.architecture, "arm64");
    // Stops the test on a wrong count, which keeps the index in the loop within bounds.
    ASSERT_EQ(m.plugins.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        const PluginManifest& entry = m.plugins[i];
        EXPECT_EQ(entry.name, InstallerCore::names[i]);
        // The built files plus the signature, hashed here independently.
        auto expected = sourceFiles[entry.name];
        // This file does not exist in the built bundle, so its digest has to come from the
        // payload. Its presence in the manifest means that the packager hashes a bundle after
        // signing it; hashing first would leave the entry out.
        fs::path signature = payload / entry.name / "Contents/_CodeSignature/CodeResources";
        expected["Contents/_CodeSignature/CodeResources"] = digestOf(readFile(signature));
        EXPECT_EQ(entry.files, expected) << entry.name;
        EXPECT_NO_THROW(InstallerCore::verifySignature(payload / entry.name)) << entry.name;
    }
    EXPECT_NO_THROW(InstallerCore::validate(m, payload));
    EXPECT_NO_THROW(InstallerCore::verifySignature(app));

    EXPECT_EQ(readFile(app / "Contents/Resources/Installation Guide.html"), readFile(guide));
    EXPECT_EQ(readFile(app / "Contents/Resources/Legal.txt"), readFile(legal));
    EXPECT_EQ(readFile(app / "Contents/MacOS/VL Plugins Installer"), "program");
    // The build's own bundles stay unsigned.
    EXPECT_FALSE(fs::exists(built / "VL Gate.vst3/Contents/_CodeSignature"));
}

TEST_F(Packaging, AppSignatureCoversManifestAndPayload)
{
    const std::vector<std::string_view> all(InstallerCore::names.begin(), InstallerCore::names.end());
    makeBuiltBundles(all);
    ASSERT_EQ(package(all).status, 0);
    std::string json = readFile(app / "Contents/Resources/manifest.json");
    // A trailing space leaves the JSON's meaning unchanged, so only a check of the bytes can
    // notice it.
    writeFile(app / "Contents/Resources/manifest.json", json + " ");
    std::string message;
    try {
        InstallerCore::verifySignature(app);
    } catch (const InstallerFailure& e) {
        message = e.message;
    }
    // If nothing was thrown, message is still empty and the search fails, so this line covers both
    // the refusal and its reason.
    EXPECT_NE(message.find("file modified: " + (app / "Contents/Resources/manifest.json").string()), std::string::npos)
        << message;
}

TEST_F(Packaging, RepackagingStartsFresh)
{
    makeBuiltBundles({"VL Gate.vst3"});
    ASSERT_EQ(package({"VL Gate.vst3"}).status, 0);
    // One change on each side: a file in the output that the source lacks, and new content in the
    // source. The second run must drop the first and hash the second afresh.
    writeFile(payload / "VL Gate.vst3/stale", "left over");
    writeFile(built / "VL Gate.vst3/Contents/Resources/editor.uidesc", "changed");
    ASSERT_EQ(package({"VL Gate.vst3"}).status, 0);
    EXPECT_FALSE(fs::exists(payload / "VL Gate.vst3/stale"));
    EXPECT_EQ(manifest().plugins.at(0).files.at("Contents/Resources/editor.uidesc"), digestOf("changed"));
    EXPECT_NO_THROW(InstallerCore::verifySignature(payload / "VL Gate.vst3"));
}

TEST_F(Packaging, SomeOrNoBundlesYet)
{
    makeBuiltBundles({"VL Vocal Reverb.vst3", "VL Compressor.vst3"});
    // The packager accepts part of the suite, although validate below refuses the result. As
    // package reverses its list, the Compressor comes first on the command line here; the test of
    // the complete suite is the one that passes names against the suite's order.
    ToolResult result = package({"VL Vocal Reverb.vst3", "VL Compressor.vst3"});
    ASSERT_EQ(result.status, 0) << result.output;
    SuiteManifest m = manifest();
    ASSERT_EQ(m.plugins.size(), 2u);
    EXPECT_EQ(m.plugins[0].name, "VL Compressor.vst3");
    EXPECT_EQ(m.plugins[1].name, "VL Vocal Reverb.vst3");
    try {
        InstallerCore::validate(m, payload);
        // Records the failure without leaving the test, so the case with no bundles still runs.
        ADD_FAILURE() << "an incomplete suite validated";
    } catch (const InstallerFailure& e) {
        EXPECT_EQ(e.message, "This installer has an invalid suite manifest.");
    }

    // Packages over the app of the previous run, so an empty list also shows that its two entries
    // are gone.
    ASSERT_EQ(package({}).status, 0);
    EXPECT_TRUE(manifest().plugins.empty());
    EXPECT_NO_THROW(InstallerCore::verifySignature(app));
}

TEST_F(Packaging, RefusesWhatTheInstallerWouldRefuse)
{
    makeBuiltBundles({"VL Gate.vst3"});
    // The link is relative and points to a file beside it, so even a link that stays inside its
    // bundle is refused. Comparing the complete output also rules out further messages.
    fs::create_symlink("editor.uidesc", built / "VL Gate.vst3/Contents/Resources/alias");
    ToolResult result = package({"VL Gate.vst3"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "package_suite: Payload contains a symbolic link.\n");

    makeBundle(dir / "VL Other.vst3", {{"a", "a"}});
    // Calls the tool directly because package looks for its bundles under built, while this one
    // lies outside it.
    result = runTool(VL_TEST_PACKAGER,
                     {"--app", app.string(), "--codesign", VL_TEST_CODESIGN, "--identity", VL_TEST_IDENTITY,
                      "--version", "1", "--bundle", (dir / "VL Other.vst3").string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "package_suite: not one of the suite's bundles: VL Other.vst3\n");
}

// The installer bundle this build produced, with all six plug-ins.
TEST(BuiltSuite, PackagedInstallerVerifies)
{
    const fs::path built = VL_TEST_BUILT_APP;
    // Everything below reads from this app, so the test stops here with a clear message if it is
    // absent.
    ASSERT_TRUE(fs::exists(built)) << "the build has not packaged " << built;
    const fs::path builtPayload = built / "Contents/Resources/Payload";
    SuiteManifest m = SuiteManifest::decode(readFile(built / "Contents/Resources/manifest.json"));
    EXPECT_EQ(m.product, "vl-plugins");
    EXPECT_EQ(m.architecture, "arm64");
    EXPECT_NO_THROW(InstallerCore::verifySignature(built));
    // Counting the folder's entries finds a bundle that the manifest does not list. The loop below
    // covers the other direction, from the manifest to the disk.
    size_t bundles = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(builtPayload))
        ++bundles;
    EXPECT_EQ(m.plugins.size(), bundles);
    for (const PluginManifest& entry : m.plugins) {
        // Hashes the files again and compares complete maps, so a missing, added or changed file
        // each makes them differ.
        EXPECT_EQ(InstallerCore::files(builtPayload / entry.name), entry.files) << entry.name;
        EXPECT_NO_THROW(InstallerCore::verifySignature(builtPayload / entry.name)) << entry.name;
    }
    // Names each absent plug-in, where validate would report a general message about the suite.
    for (const auto& name : InstallerCore::names)
        EXPECT_TRUE(fs::exists(builtPayload / name)) << "the packaged payload lacks " << name;
    EXPECT_NO_THROW(InstallerCore::validate(m, builtPayload));
}

} // namespace
