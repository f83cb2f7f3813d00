#include "flow_harness.h"

#include "fixture.h"
#include "installer_app.h"
#include "script_harness.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace flow_harness {

namespace {

const fs::perms everyoneReads = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec;

void bindOver(const fs::path& source, const fs::path& target)
{
    if (!fs::exists(target)) fixture::writeFile(target, "");
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
        throw std::runtime_error("cannot bind " + source.string() + " over " + target.string() + ": " +
                                 std::strerror(errno));
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) found.push_back(line);
    return found;
}

} // namespace

bool insideBundle()
{
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return !error && program.parent_path().filename() == "MacOS" &&
           program.parent_path().parent_path().filename() == "Contents" &&
           program.parent_path().parent_path().parent_path().extension() == ".app";
}

void rerunFromFreshBundle(const std::vector<std::string>& arguments)
{
    try {
        fs::remove_all(bundleRoot);
        fs::create_directories(bundleRoot);
        fs::permissions(bundleRoot, everyoneReads);
        fs::copy(VL_TEST_BUILT_APP, bundle, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        const fs::path program = bundle / "Contents/MacOS/VL Plugins Installer";
        fs::copy_file("/proc/self/exe", program, fs::copy_options::overwrite_existing);
        fs::permissions(program, everyoneReads);
        const fixture::ToolResult signing =
            fixture::runTool(VL_TEST_CODESIGN, {"--sign", VL_TEST_IDENTITY, "--force", bundle.string()});
        if (signing.status != 0) throw std::runtime_error("cannot sign the test bundle: " + signing.output);

        std::vector<char*> argv;
        std::vector<std::string> copy = arguments;
        copy.front() = program.string();
        for (std::string& argument : copy) argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        throw std::runtime_error("cannot run " + program.string() + ": " + std::strerror(errno));
    } catch (const std::exception& error) {
        std::cerr << "install flow tests: " << error.what() << "\n";
        std::exit(1);
    }
}

void isolate()
{
    if (::unshare(CLONE_NEWNET) != 0) {
        std::cerr << "install flow tests: cannot take a network namespace: " << std::strerror(errno)
                  << " (run them as root in the installer's test sandbox)\n";
        std::exit(1);
    }
    const fs::path config = "/tmp/vl-flow-config";
    fs::create_directories(config);
    fs::permissions(config, fs::perms::owner_all);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", config.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

fs::path home()
{
    const char* folder = std::getenv("HOME");
    if (!folder || *folder != '/') throw std::runtime_error("HOME is not set");
    return folder;
}

fs::path personalFolder() { return home() / "Library/Audio/Plug-Ins/VST3"; }

fs::path personalBackups() { return home() / "Library/Application Support/Norbrook/VL Plugins/Personal Backups"; }

CodesignProbe::CodesignProbe()
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string real = VL_TEST_CODESIGN;
    fixture::writeFile(folder / "codesign",
                       "#!/bin/sh\n"
                       "dir='" + folder.string() + "'\n"
                       "real='" + real + "'\n"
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

void CodesignProbe::on(int verification, Action action)
{
    fixture::writeFile(folder / ("on-" + std::to_string(verification)), action == Action::tamper ? "tamper\n" : "pin\n");
}

std::vector<fs::path> CodesignProbe::verifiedPaths() const
{
    std::vector<fs::path> paths;
    if (fs::exists(folder / "verified"))
        for (const std::string& line : lines(fixture::readFile(folder / "verified"))) paths.emplace_back(line);
    return paths;
}

std::vector<fs::path> CodesignProbe::temporaryCopies() const
{
    std::vector<fs::path> found;
    for (const fs::path& path : verifiedPaths())
        if (path.filename().string().starts_with(".vl-plugins-")) found.push_back(path);
    return found;
}

PkexecStandIn::PkexecStandIn(const std::string& body)
{
    fixture::writeFile(file, "#!/bin/sh\n" + body + "\n");
    fs::permissions(file, everyoneReads);
    bindOver(file, "/usr/bin/pkexec");
}

PkexecStandIn::~PkexecStandIn()
{
    ::umount2("/usr/bin/pkexec", MNT_DETACH);
    std::error_code ignored;
    fs::remove(file, ignored);
}

int clickInstallAndReport(const fs::path& report)
{
    InstallerApp app({"VL Plugins Installer"});
    app.applicationDidFinishLaunching();
    QTest::mouseClick(app.install, Qt::LeftButton);
    const bool ended = QTest::qWaitFor([&] { return app.install->isEnabled(); }, 120000);
    fixture::writeFile(report / "status", app.status->text().toStdString());
    fixture::writeFile(report / "log", app.log.toStdString());
    fixture::writeFile(report / "buttons", std::string("install=") + (app.install->isEnabled() ? "1" : "0") +
                                               " update=" + (app.update->isEnabled() ? "1" : "0"));
    return ended ? 0 : 1;
}

WindowReport clickInstallAsUser()
{
    fixture::TempDir dir;
    fs::permissions(dir.path(), everyoneReads);
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) throw std::runtime_error("no user nobody");
    const fs::path report = dir / "report", userHome = dir / "home", runtime = dir / "runtime";
    for (const fs::path& folder : {report, userHome, runtime}) {
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all);
        if (::chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
            throw std::runtime_error("cannot hand " + folder.string() + " to nobody");
    }
    const fs::path program = bundle / "Contents/MacOS/VL Plugins Installer";
    std::vector<std::string> command{"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--",
                                     "/usr/bin/env", "-i", "HOME=" + userHome.string(),
                                     "XDG_CONFIG_HOME=" + runtime.string(), "XDG_RUNTIME_DIR=" + runtime.string(),
                                     "QT_QPA_PLATFORM=offscreen", "PATH=/usr/bin:/bin"};
    // A sanitizer build's settings (suppressions among them) reach the user's run too.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = ::getenv(name))
            command.push_back(std::string(name) + "=" + value);
    command.insert(command.end(), {program.string(), clickInstallFlag, report.string()});
    script_harness::Child child(command);
    const script_harness::Outcome outcome = child.wait();
    if (outcome.status != 0)
        throw std::runtime_error("the window run as nobody failed (" + std::to_string(outcome.status) + "): " +
                                 outcome.err);
    return {fixture::readFile(report / "status"), fixture::readFile(report / "log"),
            fixture::readFile(report / "buttons")};
}

} // namespace flow_harness
