#include "flow_harness.h"

#include "fixture.h"
#include "installer_app.h"
#include "script_harness.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace flow_harness {

namespace {

// This is mode 0755, so that a process running as another user can enter the folders and both read
// and run the scripts.
const fs::perms everyoneReads = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
    fs::perms::others_read | fs::perms::others_exec;

// A bind mount needs an existing target, so a missing tool gets an empty file first. That file
// stays after the unmount.
void bindOver(const fs::path& source, const fs::path& target)
{
    if (!fs::exists(target))
        fixture::writeFile(target, "");
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
        throw std::runtime_error("cannot bind " + source.string() + " over " + target.string() + ": " +
                                 std::strerror(errno));
}

// Writes a shell script to file and lays it over tool until unmounted.
void layScriptOver(const fs::path& file, const std::string& text, const fs::path& tool)
{
    fixture::writeFile(file, text);
    fs::permissions(file, everyoneReads);
    bindOver(file, tool);
}

// A line feed at the end does not produce an extra empty line, and empty text gives an empty list.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        found.push_back(line);
    return found;
}

} // namespace

// Judges by the shape of the running program's path: /x/Name.app/Contents/MacOS/prog gives true.
// The kernel's link is read instead of argv[0], which a caller can set freely. If the link cannot
// be read, the answer is false.
bool insideBundle()
{
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return !error && program.parent_path().filename() == "MacOS" &&
        program.parent_path().parent_path().filename() == "Contents" &&
        program.parent_path().parent_path().parent_path().extension() == ".app";
}

// Does not return: on success execv replaces the process, and on failure the program exits with
// status 1. The arguments must not be empty, as the first one is overwritten with the new program
// path.
void rerunFromFreshBundle(const std::vector<std::string>& arguments)
{
    try {
        fs::remove_all(bundleRoot);
        fs::create_directories(bundleRoot);
        fs::permissions(bundleRoot, everyoneReads);
        fs::copy(VL_TEST_BUILT_APP, bundle, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        const fs::path program = bundle / "Contents/MacOS/VL Plugins Installer";
        // The test's own executable takes the place of the built program, so the tests run from
        // inside the bundle. This has to happen before signing, because a file changed afterwards
        // would no longer match the signature.
        fs::copy_file("/proc/self/exe", program, fs::copy_options::overwrite_existing);
        fs::permissions(program, everyoneReads);
        const fixture::ToolResult signing = fixture::runTool(VL_TEST_CODESIGN,
                                                             {"--sign", VL_TEST_IDENTITY, "--force", bundle.string()});
        if (signing.status != 0)
            throw std::runtime_error("cannot sign the test bundle: " + signing.output);

        std::vector<char*> argv;
        // execv wants writable strings, so the pointers are taken from a copy that lives until the
        // call.
        std::vector<std::string> copy = arguments;
        copy.front() = program.string();
        for (std::string& argument : copy)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        // Reached only when execv has failed.
        throw std::runtime_error("cannot run " + program.string() + ": " + std::strerror(errno));
    } catch (const std::exception& error) {
        std::cerr << "install flow tests: " << error.what() << "\n";
        std::exit(1);
    }
}

// A new network namespace starts with nothing but an inactive loopback device, so the process
// cannot reach any network. Call this before the Qt application is created, since Qt reads the
// platform setting at that point.
void isolate()
{
    if (::unshare(CLONE_NEWNET) != 0) {
        std::cerr << "install flow tests: cannot take a network namespace: " << std::strerror(errno)
                  << " (run them as root in the installer's test sandbox)\n";
        std::exit(1);
    }
    const fs::path config = "/tmp/vl-flow-config";
    fs::create_directories(config);
    // Qt expects the runtime folder to be accessible to its owner alone.
    fs::permissions(config, fs::perms::owner_all);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", config.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

fs::path home()
{
    const char* folder = std::getenv("HOME");
    // An empty or relative HOME is turned down as well, because the folders derived from it would
    // then depend on the current directory.
    if (!folder || *folder != '/')
        throw std::runtime_error("HOME is not set");
    return folder;
}

fs::path personalFolder() { return home() / "Library/Audio/Plug-Ins/VST3"; }

fs::path personalBackups() { return home() / "Library/Application Support/Norbrook/VL Plugins/Personal Backups"; }

// The script notes the last argument of each call, since the empty loop leaves that one in path.
// Only names like .vl-plugins-*.vst3 are counted and can trigger an action. "tamper" adds a file
// before the real tool looks, so it judges the changed bundle. "pin" lets the tool finish first
// and then mounts the folder onto itself, and a mount point cannot be renamed or removed. The real
// tool must lie at another path than /usr/bin/codesign, or the script would start itself.
CodesignProbe::CodesignProbe()
{
    // A count or action file left by an earlier run would shift the numbering.
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string real = VL_TEST_CODESIGN;
    fixture::writeFile(folder / "codesign",
                       "#!/bin/sh\n"
                       "dir='" +
                           folder.string() +
                           "'\n"
                           "real='" +
                           real +
                           "'\n"
                           "for path; do :; done\n"
                           "printf '%s\\n' \"$path\" >>\"$dir/verified\"\n"
                           "case ${path##*/} in\n"
                           ".vl-plugins-*.vst3)\n"
                           "    count=0\n"
                           "    [ -f \"$dir/count\" ] && read -r count <\"$dir/count\"\n"
                           "    count=$((count + 1))\n"
                           "    printf '%s\\n' \"$count\" >\"$dir/count\"\n"
                           "    action=\n"
                           "    [ -f \"$dir/on-$count\" ] && read -r action <\"$dir/on-$count\"\n"
                           "    case $action in\n"
                           "    tamper) printf 'not sealed\\n' >\"$path/Contents/unsealed.txt\" ;;\n"
                           "    pin)\n"
                           "        \"$real\" \"$@\" || exit\n"
                           "        exec /bin/mount --bind \"$path\" \"$path\"\n"
                           "        ;;\n"
                           "    esac\n"
                           "    ;;\n"
                           "esac\n"
                           "exec \"$real\" \"$@\"\n");
    fs::permissions(folder / "codesign", everyoneReads);
    bindOver(folder / "codesign", "/usr/bin/codesign");
}

CodesignProbe::~CodesignProbe()
{
    ::umount2("/usr/bin/codesign", MNT_DETACH);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// Verifications count from 1 and only temporary copies count: on(2, Action::tamper) writes on-2,
// which the script finds when its count reaches 2. It must be called before that verification
// happens.
void CodesignProbe::on(int verification, Action action)
{
    fixture::writeFile(folder / ("on-" + std::to_string(verification)),
                       action == Action::tamper ? "tamper\n" : "pin\n");
}

// Paths come in call order with repeats kept. The script creates the list at its first call, so a
// missing file means that nothing was verified.
std::vector<fs::path> CodesignProbe::verifiedPaths() const
{
    std::vector<fs::path> paths;
    if (fs::exists(folder / "verified"))
        for (const std::string& line : lines(fixture::readFile(folder / "verified")))
            paths.emplace_back(line);
    return paths;
}

std::vector<fs::path> CodesignProbe::temporaryCopies() const
{
    std::vector<fs::path> found;
    for (const fs::path& path : verifiedPaths())
        if (path.filename().string().starts_with(".vl-plugins-"))
            found.push_back(path);
    return found;
}

// The body is shell text that follows the interpreter line, and it sees the arguments given to
// pkexec as "$@".
PkexecStandIn::PkexecStandIn(const std::string& body)
{
    layScriptOver(file, "#!/bin/sh\n" + body + "\n", "/usr/bin/pkexec");
}

PkexecStandIn::~PkexecStandIn()
{
    ::umount2("/usr/bin/pkexec", MNT_DETACH);
    std::error_code ignored;
    fs::remove(file, ignored);
}

// Covers uname with a script that creates "held" and then looks for "released" every 0.05 seconds.
// A run that calls uname therefore stops at a known point until the test lets it go. The real tool
// is copied before it is covered; a copy made later would be the holding script itself.
HeldScript::HeldScript()
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The tool as the sandbox has it, called once the run is let go.
    fs::copy_file("/usr/bin/uname", folder / "uname");
    fs::permissions(folder / "uname", everyoneReads);
    layScriptOver(folder / "hold",
                  "#!/bin/sh\n"
                  "dir='" +
                      folder.string() +
                      "'\n"
                      ": >\"$dir/held\"\n"
                      "while [ ! -e \"$dir/released\" ]; do /bin/sleep 0.05; done\n"
                      "exec \"$dir/uname\" \"$@\"\n",
                  "/usr/bin/uname");
}

HeldScript::~HeldScript()
{
    // Releasing comes first, so that a script still waiting can finish instead of looping on.
    release();
    ::umount2("/usr/bin/uname", MNT_DETACH);
}

// Looks every 20 milliseconds and returns false when time runs out or giveUp says so, for instance
// because the awaited run has already ended. A marker that is already there wins over both.
bool HeldScript::waitUntilHeld(std::chrono::seconds limit, const std::function<bool()>& giveUp) const
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(folder / "held")) {
        if (giveUp() || std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void HeldScript::release() { fixture::writeFile(folder / "released", ""); }

VirtualDisplay::VirtualDisplay()
{
    // Xvfb picks a free display number and writes it to the pipe.
    int numberPipe[2];
    // Close-on-exec keeps the original pipe ends out of the server. The duplicate on descriptor 3
    // does not inherit that flag, so it is the one the server writes to.
    if (::pipe2(numberPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, numberPipe[1], 3);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"/usr/bin/Xvfb", "-displayfd", "3",   "-screen", "0",
                          "1280x1024x24",  "-nolisten",  "tcp", nullptr};
    // posix_spawn returns the error number itself, and 0 means that the process was started.
    const int launched = ::posix_spawn(&server, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(numberPipe[1]);
    std::string number;
    char c = 0;
    pollfd readable{numberPipe[0], POLLIN, 0};
    // Reads one character at a time up to the line feed, waiting at most 20 seconds for each. "99"
    // and a line feed give the display ":99". If the server dies early, its end of the pipe
    // closes, read returns 0 and the number stays empty.
    while (launched == 0 && ::poll(&readable, 1, 20000) > 0 && ::read(numberPipe[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(numberPipe[0]);
    if (launched != 0 || number.empty()) {
        // The destructor does not run when a constructor throws, so the server has to be ended
        // here.
        stop();
        throw std::runtime_error("cannot start Xvfb (the package xvfb)");
    }
    display = ":" + number;
}

VirtualDisplay::~VirtualDisplay() { stop(); }

void VirtualDisplay::stop()
{
    // The check matters because kill with 0 or -1 would signal whole groups of processes. Waiting
    // leaves no zombie behind, and setting -1 afterwards makes a second call do nothing.
    if (server > 0) {
        ::kill(server, SIGTERM);
        ::waitpid(server, nullptr, 0);
    }
    server = -1;
}

void VirtualDisplay::photograph(const fs::path& png) const
{
    // The display is passed as an argument, so the picture does not depend on the DISPLAY variable
    // of this process.
    const fixture::ToolResult shot = fixture::runTool("/usr/bin/import",
                                                      {"-display", display, "-window", "root", png.string()});
    if (shot.status != 0)
        throw std::runtime_error("import could not photograph the screen: " + shot.output);
}

namespace {

// Handles events until the flow has given the Install button back, then
// writes what the window shows.
int reportFlow(InstallerApp& app, const fs::path& report)
{
    // Waits up to two minutes while events go on being handled. The wait ends at once if the
    // button is enabled, so the click must have disabled it beforehand. After a timeout the files
    // are still written, and the 1 returned tells the two cases apart.
    const bool ended = QTest::qWaitFor([&] { return app.install->isEnabled(); }, 120000);
    fixture::writeFile(report / "status", app.status->text().toStdString());
    fixture::writeFile(report / "log", app.log.toStdString());
    fixture::writeFile(report / "buttons",
                       std::string("install=") + (app.install->isEnabled() ? "1" : "0") +
                           " update=" + (app.update->isEnabled() ? "1" : "0"));
    return ended ? 0 : 1;
}

} // namespace

int clickInstallOnDisplay(const fs::path& report, const std::vector<std::string>& referenceTexts)
{
    InstallerApp app({"VL Plugins Installer"});
    app.applicationDidFinishLaunching();
    // Nothing can be grabbed from the screen before the window is really shown.
    if (!QTest::qWaitForWindowExposed(app.window))
        return 1;
    // The label's place in screen coordinates is saved as "x y width height", so that the same
    // area can be found in a photograph of the whole screen.
    const QRect frame(app.status->mapToGlobal(QPoint(0, 0)), app.status->size());
    fixture::writeFile(report / "status-frame",
                       std::to_string(frame.x()) + " " + std::to_string(frame.y()) + " " +
                           std::to_string(frame.width()) + " " + std::to_string(frame.height()));
    // Shown without a report, so the log stays as the flow makes it.
    const QString launchText = app.status->text();
    // Each text is painted by the real label and saved as status-0.png, status-1.png and so on,
    // giving pictures in the same font and place as the flow's own messages.
    for (size_t index = 0; index < referenceTexts.size(); ++index) {
        app.status->setText(QString::fromStdString(referenceTexts[index]));
        app.status->repaint();
        // Asked on the connection that carried the painting, so it is on the screen.
        const QPixmap pixels = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(),
                                                                            frame.height());
        if (!pixels.save(QString::fromStdString((report / ("status-" + std::to_string(index) + ".png")).string())))
            return 1;
    }
    // The label gets its first text back before the click, so the flow starts from the state it
    // had at launch.
    app.status->setText(launchText);
    QTest::mouseClick(app.install, Qt::LeftButton);
    return reportFlow(app, report);
}

int clickInstallAndReport(const fs::path& report)
{
    InstallerApp app({"VL Plugins Installer"});
    app.applicationDidFinishLaunching();
    QTest::mouseClick(app.install, Qt::LeftButton);
    return reportFlow(app, report);
}

// Needs the bundle that rerunFromFreshBundle made, and root to hand the folders over. The window
// runs in a child process as nobody, and the report files are the only way its state comes back.
WindowReport clickInstallAsUser()
{
    fixture::TempDir dir;
    // The parent folder has to be opened up, as mkdtemp gives access to its owner alone. The
    // folders inside stay private and belong to nobody.
    fs::permissions(dir.path(), everyoneReads);
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody)
        throw std::runtime_error("no user nobody");
    const fs::path report = dir / "report", userHome = dir / "home", runtime = dir / "runtime";
    for (const fs::path& folder : {report, userHome, runtime}) {
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all);
        if (::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
            throw std::runtime_error("cannot hand " + folder.string() + " to nobody");
    }
    const fs::path program = bundle / "Contents/MacOS/VL Plugins Installer";
    // setpriv drops the user, the group and the extra groups, and env -i then starts from an empty
    // environment, so only the variables named here and the sanitizer settings added below reach
    // the window.
    std::vector<std::string> command{"/usr/bin/setpriv",
                                     "--reuid=nobody",
                                     "--regid=nogroup",
                                     "--clear-groups",
                                     "--",
                                     "/usr/bin/env",
                                     "-i",
                                     "HOME=" + userHome.string(),
                                     "XDG_CONFIG_HOME=" + runtime.string(),
                                     "XDG_RUNTIME_DIR=" + runtime.string(),
                                     "QT_QPA_PLATFORM=offscreen",
                                     "PATH=/usr/bin:/bin"};
    // A sanitizer build's settings (suppressions among them) reach the user's run too.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = ::getenv(name))
            command.push_back(std::string(name) + "=" + value);
    // The program must come after the last NAME=value pair, because env takes the first word
    // without an equals sign as the command.
    command.insert(command.end(), {program.string(), clickInstallFlag, report.string()});
    script_harness::Child child(command);
    const script_harness::Outcome outcome = child.wait();
    if (outcome.status != 0)
        throw std::runtime_error("the window run as nobody failed (" + std::to_string(outcome.status) +
                                 "): " + outcome.err);
    // The files are read into strings before dir goes out of scope and removes them.
    return {fixture::readFile(report / "status"), fixture::readFile(report / "log"),
            fixture::readFile(report / "buttons")};
}

} // namespace flow_harness
