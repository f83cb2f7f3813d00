// Runs inside the test sandbox: the installer program, packaged with six
// signed bundles, is started as a process and judged by its output streams,
// exit status and files.
#include "fixture.h"
#include "installer_core.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <fcntl.h>
#include <algorithm>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace fixture;

namespace {

// A status of -2 means the program could not be started at all.
struct ProcessResult {
    int status; // exit status, or -1 when ended by a signal
    std::string out;
    std::string err;
};

// Starts program with separate files for its two output streams, offscreen.
ProcessResult runProgram(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& scratch)
{
    // Files take the output without a reader, whereas a full pipe would block the program while
    // waitpid waits for it.
    const fs::path outPath = scratch / "stdout", errPath = scratch / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The strings must all be in place before their addresses are taken below, since a growing
    // vector moves its elements. The pointer list ends with a null, as posix_spawn requires.
    std::vector<std::string> all{program.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // This replaces the inherited environment, so settings of the calling shell cannot change the
    // result, and files the program puts in its home or runtime folder land in scratch.
    std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + scratch.string(),
                                 "HOME=" + scratch.string(), "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return {-2, "", "spawn failed"};
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    // Both files are read after the program has ended and then removed, which leaves scratch ready
    // for the next run.
    ProcessResult run{WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, readFile(outPath), readFile(errPath)};
    fs::remove(outPath);
    fs::remove(errPath);
    return run;
}

// One line: some text and exactly one line break, at the end.
bool oneLine(const std::string& text)
{
    // The first line break must also be the last character: "a\n" passes, while "\n" alone and
    // "a\nb\n" do not.
    return text.size() > 1 && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

// The program prints the product and version straight after this text. Tests compare the whole
// line, so the trailing space counts.
const std::string verified = "Verified signed installer and all six payload hashes/signatures: ";
const std::string selfTestPassed =
    "Installed-bundle UI view tree: six plug-in labels, controls, bounds and render passed\n";

// Gives each test a freshly packaged and signed installer in its own temporary folder. The paths
// are built from one another in order of declaration, so app must stay above resources, payload
// and program.
class InstallerProgram : public testing::Test
{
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
        // Qt expects the runtime folder to be open to its owner alone and otherwise warns on
        // standard error, which would spoil the tests that want that stream empty.
        fs::permissions(scratch, fs::perms::owner_all);
        std::vector<std::string> arguments = {"--app",        app.string(),     "--codesign", VL_TEST_CODESIGN,
                                              "--identity",   VL_TEST_IDENTITY, "--version",  "0.1.1",
                                              "--executable", VL_TEST_INSTALLER};
        // The names carry their extension, so the module of "VL Gate.vst3" is "VL Gate.vst3.so".
        // The modules are plain text, which is enough for hashing and signing as these tests do
        // not load them.
        for (std::string_view view : InstallerCore::names) {
            std::string name(view);
            makeBundle(dir / "built" / name,
                       {{"Contents/x86_64-linux/" + name + ".so", "module " + name},
                        {"Contents/Resources/editor.uidesc", "{}"}});
            arguments.push_back("--bundle");
            arguments.push_back((dir / "built" / name).string());
        }
        ToolResult packaged = runTool(VL_TEST_PACKAGER, arguments);
        ASSERT_EQ(packaged.status, 0) << packaged.output;
    }

    // The signature covers the files inside the bundle, so a test that edits one must sign again
    // unless a broken signature is what it wants; --force replaces the signature already there.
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

// With both options given, verification runs alone: its line is the sole output and neither
// picture file appears, although the self-test option came first and had its path.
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
    // The check mark is written as its three UTF-8 bytes, so the test also shows that text outside
    // ASCII reaches standard output unchanged.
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
        std::string expected; // the whole line, or a part of it when partial
        bool partial;
        bool singleLine = true; // codesign's own report may span lines
    };
    // Records the digest of the changed bytes, so that the hash check passes and the signature
    // check has to find the damage. It reads the manifest from disk each time, so two calls add
    // up, and at throws for a path the manifest lacks instead of adding an entry.
    auto manifestWithDigest = [&](const std::string& bundle, const std::string& file, const std::string& bytes) {
        SuiteManifest manifest = SuiteManifest::decode(readFile(resources / "manifest.json"));
        for (PluginManifest& plugin : manifest.plugins)
            if (plugin.name == bundle)
                plugin.files.at(file) = digestOf(bytes);
        writeFile(resources / "manifest.json", manifest.encode());
    };
    // Each case gets past the earlier checks to reach the one it is about. A changed file fails on
    // its hash when the installer is signed again, but on the installer's signature when it is
    // not, so that signature is checked before the hashes.
    const std::vector<Case> cases = {
        {"tampered payload file, installer re-signed",
         [&] {
             writeFile(gateModule, "changed");
             sign(app);
         },
         "The VL Gate.vst3 payload is damaged. Download the installer again.\n", false},
        {"tampered payload file, installer signature broken", [&] { writeFile(gateModule, "changed"); },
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
             // Signing again after the removal keeps the installer's signature valid, so the
             // refusal comes from opening the manifest.
             fs::remove(resources / "manifest.json");
             sign(app);
         },
         "The file \xE2\x80\x9Cmanifest.json\xE2\x80\x9D couldn\xE2\x80\x99t be opened: No such file or directory\n",
         false},
        {"malformed manifest",
         [&] {
             // This is valid JSON, but the version is a number and not text; the message has to
             // name that field.
             writeFile(resources / "manifest.json", "{\"product\": \"vl-plugins\", \"version\": 1}");
             sign(app);
         },
         "version", true},
        {"missing Resources folder", [&] { fs::remove_all(resources); },
         "The installer bundle has no Resources folder: " + resources.string() + "\n", false},
    };
    // The damage functions run here, after the fresh package is made, and not when the list is
    // built, so each one works on the files of its own case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp(); // a fresh, intact package for every case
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
        // The gate is damaged in the same way in this case, so its absence from the message shows
        // that checking ended at the first bad bundle.
        if (c.name.rfind("bundle signature", 0) == 0) {
            EXPECT_EQ(result.err.find("VL Gate"), std::string::npos) << result.err;
        }
    }
}

// Runs the bare executable from where it was built. Without the folders of an application around
// it there is no payload to look for, and the message gives the path it was started from.
TEST(InstallerOutsideBundle, RefusesWithOneLine)
{
    TempDir scratch;
    ProcessResult result = runProgram(VL_TEST_INSTALLER, {"--verify-payload"}, scratch.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "The installer is not inside an application bundle (expected X.app/Contents/MacOS/): " +
                  fs::path(VL_TEST_INSTALLER).string() + "\n");
}

// The PNG is decoded here with Qt's own reader; where the window's layout puts
// text there must be ink, and the margins outside every control stay plain.
bool hasInk(const QImage& image, QRect area)
{
    // One dark pixel is enough, with lightness under 100 on a scale up to 255. QRect's bottom and
    // right are the last row and column inside it, hence the comparison with <=.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (QColor(image.pixel(x, y)).lightness() < 100)
                return true;
    return false;
}

// Compares each pixel exactly with the top left one, so even faint smoothing at the edge of a
// control reaching into the area would fail.
bool plain(const QImage& image, QRect area)
{
    const QRgb first = image.pixel(area.topLeft());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != first)
                return false;
    return true;
}

// A frame in points, bottom-left origin, as pixels of the doubled image.
QRect pixels(int x, int y, int width, int height)
{
    // The window is 600 points high and image rows count from the top, so the y axis is flipped.
    // The title frame at 32, 520 of 620 by 42 starts at pixel 64, 76 and measures 1240 by 84.
    return QRect(2 * x, 2 * (600 - y - height), 2 * width, 2 * height);
}

TEST_F(InstallerProgram, SelfTestWritesPdfBesidePngAndOneLine)
{
    // A folder of its own lets the listing below show exactly what the program wrote, with no
    // leftover temporary file.
    fs::create_directories(dir / "out");
    fs::permissions(dir / "out", fs::perms::all);
    const fs::path shot = dir / "out/shot.png";
    ProcessResult result = run({"--self-test-ui", shot.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, selfTestPassed);

    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(dir / "out"))
        written.push_back(entry.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"shot.pdf", "shot.png"}));
    EXPECT_EQ(readFile(dir / "out/shot.pdf").substr(0, 5), "%PDF-");

    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(shot.string()), "PNG"));
    // Copied before the size and the ink are checked, so that the picture is at hand when one of
    // those checks fails.
    fs::copy_file(shot, fs::path(VL_TEST_ARTEFACTS) / "installer-self-test.png", fs::copy_options::overwrite_existing);
    ASSERT_EQ(image.size(), QSize(1360, 1200));

    EXPECT_TRUE(hasInk(image, pixels(32, 520, 620, 42))) << "title";
    EXPECT_TRUE(hasInk(image, pixels(32, 484, 620, 28))) << "subtitle";
    // The labels are 29 points apart going down: the first has its lower edge at 446 and the sixth
    // at 446 - 145 = 301.
    for (int index = 0; index < 6; ++index)
        EXPECT_TRUE(hasInk(image, pixels(44, 446 - 29 * index, 600, 25))) << "bundle label " << index;
    EXPECT_TRUE(hasInk(image, pixels(32, 135, 620, 66))) << "status";
    // Each area shrinks by 8 pixels per side so that the button's border does not count as ink and
    // only its title can.
    for (QRect button : {pixels(32, 78, 260, 38), pixels(365, 78, 280, 38), pixels(32, 30, 165, 30),
                         pixels(205, 30, 165, 30), pixels(378, 30, 165, 30)})
        EXPECT_TRUE(hasInk(image, button.adjusted(8, 8, -8, -8)))
            << "button title at " << button.x() << "," << button.y();
    // Below the lowest buttons, left of every control and right of the widest.
    EXPECT_TRUE(plain(image, QRect(0, 2 * (600 - 28), 1360, 2 * 28)));
    // The controls start at 32 points, so the first 30 points, 60 pixels, must be empty over the
    // full height.
    EXPECT_TRUE(plain(image, QRect(0, 0, 2 * 30, 1200)));
    // The widest controls end at 32 + 620 = 652 points. The strip starts at 654, pixel 1308, and
    // covers the remaining 52 columns.
    EXPECT_TRUE(plain(image, QRect(2 * 654, 0, 1360 - 2 * 654, 1200)));
    // Between the bundle list and the installs-to text nothing is drawn.
    EXPECT_TRUE(plain(image, QRect(2 * 30, 2 * (600 - 298), 2 * 620, 2 * (298 - 278))));
}

TEST_F(InstallerProgram, SelfTestPathWithoutExtensionGetsPdfAdded)
{
    const fs::path shot = dir / "shot";
    // The extra argument after the path must change nothing.
    ProcessResult result = run({"--self-test-ui", shot.string(), "ignored"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, selfTestPassed);
    // The picture goes to the given path as it is, without an added extension. A PNG file starts
    // with one byte that is not text, so its letters are read from position 1.
    EXPECT_EQ(readFile(shot).substr(1, 3), "PNG");
    EXPECT_EQ(readFile(dir / "shot.pdf").substr(0, 5), "%PDF-");
}

TEST_F(InstallerProgram, SelfTestIntoMissingFolderFailsAtPdf)
{
    // The PDF is written before the PNG, so it is the PDF's name that the error carries; the
    // missing folder is not created.
    const fs::path shot = dir / "nowhere/shot.png";
    ProcessResult result = run({"--self-test-ui", shot.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(oneLine(result.err)) << result.err;
    EXPECT_NE(result.err.find("shot.pdf"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("No such file or directory"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

// The option needs a path after it. As the last argument it has none, and the program starts as
// usual.
TEST_F(InstallerProgram, SelfTestAsLastArgumentStartsTheWindow)
{
    // The normal path runs until it is told to quit; still running after two
    // seconds means no self-test ran.
    ProcessResult result = runProgram("/usr/bin/timeout", {"2", program.string(), "--self-test-ui"}, scratch);
    // timeout exits with 124 when it had to stop the program; had the program ended by itself, its
    // own status would appear here.
    EXPECT_EQ(result.status, 124) << result.err;
    EXPECT_EQ(result.out, "");
}

} // namespace
