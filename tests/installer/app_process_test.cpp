// Runs inside the test sandbox: the installer program, packaged with six
// signed bundles, is started as a process and judged by its output streams,
// exit status and files.
#include "fixture.h"
#include "installer_core.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace fixture;

namespace {

struct ProcessResult {
    int status;  // exit status, or -1 when ended by a signal
    std::string out;
    std::string err;
};

// Starts program with separate files for its two output streams, offscreen.
ProcessResult runProgram(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& scratch)
{
    const fs::path outPath = scratch / "stdout", errPath = scratch / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + scratch.string(),
                                 "HOME=" + scratch.string(), "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return {-2, "", "spawn failed"};
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    ProcessResult run{WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, readFile(outPath), readFile(errPath)};
    fs::remove(outPath);
    fs::remove(errPath);
    return run;
}

// One line: some text and exactly one line break, at the end.
bool oneLine(const std::string& text)
{
    return text.size() > 1 && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

const std::string verified = "Verified signed installer and all six payload hashes/signatures: ";
const std::string selfTestPassed =
    "Installed-bundle UI view tree: six plug-in labels, controls, bounds and render passed\n";

class InstallerProgram : public testing::Test {
protected:
    TempDir dir;
    fs::path app = dir / "VL Plugins Installer.app";
    fs::path resources = app / "Contents/Resources";
    fs::path payload = resources / "Payload";
    fs::path program = app / "Contents/MacOS/VL Plugins Installer";
    fs::path scratch = dir / "scratch";

    void SetUp() override
    {
        fs::create_directories(scratch);
        std::vector<std::string> arguments = {"--app", app.string(), "--codesign", VL_TEST_CODESIGN, "--identity",
                                              VL_TEST_IDENTITY, "--version", "0.1.1", "--executable",
                                              VL_TEST_INSTALLER};
        for (std::string_view view : InstallerCore::names) {
            std::string name(view);
            makeBundle(dir / "built" / name, {{"Contents/x86_64-linux/" + name + ".so", "module " + name},
                                              {"Contents/Resources/editor.uidesc", "{}"}});
            arguments.push_back("--bundle");
            arguments.push_back((dir / "built" / name).string());
        }
        ToolResult packaged = runTool(VL_TEST_PACKAGER, arguments);
        ASSERT_EQ(packaged.status, 0) << packaged.output;
    }

    void sign(const fs::path& path)
    {
        ToolResult signedResult = runTool(VL_TEST_CODESIGN, {"--sign", VL_TEST_IDENTITY, "--force", path.string()});
        ASSERT_EQ(signedResult.status, 0) << signedResult.output;
    }

    ProcessResult run(const std::vector<std::string>& arguments) { return runProgram(program, arguments, scratch); }
};

TEST_F(InstallerProgram, VerifiesPackagedSuite)
{
    ProcessResult result = run({"--verify-payload"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, verified + "vl-plugins 0.1.1\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(InstallerProgram, VerificationWinsOverSelfTest)
{
    const fs::path shot = dir / "shot.png";
    ProcessResult result = run({"--self-test-ui", shot.string(), "--verify-payload"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, verified + "vl-plugins 0.1.1\n");
    EXPECT_FALSE(fs::exists(shot));
    EXPECT_FALSE(fs::exists(dir / "shot.pdf"));
}

TEST_F(InstallerProgram, SuccessLineShowsManifestVersionAsItIs)
{
    SuiteManifest manifest = SuiteManifest::decode(readFile(resources / "manifest.json"));
    manifest.version = "preview \xE2\x9C\x93 build 7";
    writeFile(resources / "manifest.json", manifest.encode());
    sign(app);
    ProcessResult result = run({"--verify-payload"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, verified + "vl-plugins preview \xE2\x9C\x93 build 7\n");
}

// Each damage is made, the bundle re-signed where the case says so, and the
// program must refuse it with one line on standard error and nothing on
// standard output.
TEST_F(InstallerProgram, RefusesDamagedBundles)
{
    const fs::path gateModule = payload / "VL Gate.vst3/Contents/x86_64-linux/VL Gate.vst3.so";
    const fs::path compressorModule = payload / "VL Compressor.vst3/Contents/x86_64-linux/VL Compressor.vst3.so";
    struct Case {
        std::string name;
        std::function<void()> damage;
        std::string expected;  // the whole line, or a part of it when partial
        bool partial;
        bool singleLine = true;  // codesign's own report may span lines
    };
    auto manifestWithDigest = [&](const std::string& bundle, const std::string& file, const std::string& bytes) {
        SuiteManifest manifest = SuiteManifest::decode(readFile(resources / "manifest.json"));
        for (PluginManifest& plugin : manifest.plugins)
            if (plugin.name == bundle) plugin.files.at(file) = digestOf(bytes);
        writeFile(resources / "manifest.json", manifest.encode());
    };
    const std::vector<Case> cases = {
        {"tampered payload file, installer re-signed",
         [&] {
             writeFile(gateModule, "changed");
             sign(app);
         },
         "The VL Gate.vst3 payload is damaged. Download the installer again.\n", false},
        {"tampered payload file, installer signature broken",
         [&] { writeFile(gateModule, "changed"); },
         "file modified: " + gateModule.string(), true, false},
        {"bundle signature broken, hashes matching",
         [&] {
             writeFile(compressorModule, "changed");
             manifestWithDigest("VL Compressor.vst3", "Contents/x86_64-linux/VL Compressor.vst3.so", "changed");
             writeFile(gateModule, "changed too");
             manifestWithDigest("VL Gate.vst3", "Contents/x86_64-linux/VL Gate.vst3.so", "changed too");
             sign(app);
         },
         // The compressor comes before the gate in the suite's order, so the
         // run stops at the compressor.
         (payload / "VL Compressor.vst3").string() + ": a sealed resource is missing or invalid", true, false},
        {"missing manifest",
         [&] {
             fs::remove(resources / "manifest.json");
             sign(app);
         },
         "The file \xE2\x80\x9Cmanifest.json\xE2\x80\x9D couldn\xE2\x80\x99t be opened: No such file or directory\n", false},
        {"malformed manifest",
         [&] {
             writeFile(resources / "manifest.json", "{\"product\": \"vl-plugins\", \"version\": 1}");
             sign(app);
         },
         "version", true},
        {"missing Resources folder", [&] { fs::remove_all(resources); },
         "The installer bundle has no Resources folder: " + resources.string() + "\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();  // a fresh, intact package for every case
        c.damage();
        ProcessResult result = run({"--verify-payload"});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        if (c.singleLine)
            EXPECT_TRUE(oneLine(result.err)) << result.err;
        else
            EXPECT_EQ(result.err.back(), '\n');
        if (c.partial)
            EXPECT_NE(result.err.find(c.expected), std::string::npos) << result.err;
        else
            EXPECT_EQ(result.err, c.expected);
        if (c.name.rfind("bundle signature", 0) == 0) EXPECT_EQ(result.err.find("VL Gate"), std::string::npos) << result.err;
    }
}

TEST(InstallerOutsideBundle, RefusesWithOneLine)
{
    TempDir scratch;
    ProcessResult result = runProgram(VL_TEST_INSTALLER, {"--verify-payload"}, scratch.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "The installer is not inside an application bundle (expected X.app/Contents/MacOS/): " +
                              fs::path(VL_TEST_INSTALLER).string() + "\n");
}

} // namespace
