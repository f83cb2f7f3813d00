// The installer program in a real X11 window on a virtual display: its main
// menu is reached with the mouse and the keyboard, as a user reaches it.
#include "fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

using namespace fixture;

namespace {

// The program with its own settings and home folder, on the display of
// DISPLAY; it is ended by force if a test leaves it running.
class Installer
{
public:
    Installer()
    {
        std::vector<std::string> env{"DISPLAY=" + display(),
                                     "QT_QPA_PLATFORM=xcb",
                                     "HOME=" + dir.path().string(),
                                     "XDG_CONFIG_HOME=" + dir.path().string(),
                                     "XDG_RUNTIME_DIR=" + dir.path().string(),
                                     "PATH=/usr/bin:/bin"};
        // A display that lets in only holders of its key needs XAUTHORITY passed on.
        // A sanitizer build's settings (suppressions among them) reach the program too.
        for (const char* name : {"XAUTHORITY", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
            if (const char* value = std::getenv(name))
                env.push_back(std::string(name) + "=" + value);
        std::vector<char*> envp;
        for (std::string& entry : env)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = VL_TEST_INSTALLER;
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (::posix_spawn(&process, argv[0], &actions, nullptr, argv, envp.data()) != 0)
            process = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Installer()
    {
        if (process > 0) {
            ::kill(process, SIGKILL);
            ::waitpid(process, nullptr, 0);
        }
    }
    Installer(const Installer&) = delete;

    static std::string display()
    {
        const char* name = std::getenv("DISPLAY");
        return name ? name : "";
    }

    pid_t pid() const { return process; }

    // The exit status once the program has ended within the limit; nothing
    // while it still runs. A limit of zero looks once.
    std::optional<int> exitStatus(std::chrono::seconds limit)
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            int status = 0;
            if (::waitpid(process, &status, WNOHANG) == process) {
                process = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() >= until)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

private:
    TempDir dir;
    pid_t process = -1;
};

// The waits below end as soon as what they wait for happens; the limit only ends a hung test.
constexpr std::chrono::seconds hangLimit{60};

std::string xdotool(const std::vector<std::string>& arguments, bool* ok = nullptr)
{
    const ToolResult result = runTool(XDOTOOL, arguments);
    if (ok)
        *ok = result.status == 0;
    return result.output;
}

// The visible windows of the program, in the order the X server lists them:
// all bear the application's name.
std::vector<std::string> windowsOf(pid_t pid)
{
    std::vector<std::string> found;
    std::istringstream lines(
        xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid), "--name", "^VL Plugins Installer$"}));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            found.push_back(line);
    return found;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

Geometry geometryOf(const std::string& window)
{
    std::map<std::string, int> values;
    std::istringstream lines(xdotool({"getwindowgeometry", "--shell", window}));
    for (std::string line; std::getline(lines, line);)
        if (const size_t equals = line.find('='); equals != std::string::npos)
            values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
    return {values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
}

// Waits for the program's window titled "VL Plugins Installer"; nothing when
// the program ends first.
std::string mainWindowOf(Installer& installer)
{
    const auto until = std::chrono::steady_clock::now() + hangLimit;
    while (std::chrono::steady_clock::now() < until && !installer.exitStatus(std::chrono::seconds(0))) {
        if (const std::vector<std::string> found = windowsOf(installer.pid()); !found.empty())
            return found.front();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

// Another visible window of the program than main: the open menu.
std::string popupOf(const Installer& installer, const std::string& main)
{
    const auto until = std::chrono::steady_clock::now() + hangLimit;
    while (std::chrono::steady_clock::now() < until) {
        for (const std::string& window : windowsOf(installer.pid()))
            if (window != main)
                return window;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

void photograph(const std::string& name)
{
    runTool(IMPORT, {"-window", "root", std::string(VL_TEST_ARTEFACTS) + "/" + name});
}

class RealInstallerWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(Installer::display().empty()) << "run under tests/with-xvfb";
        ASSERT_GT(installer.pid(), 0) << "cannot start " << VL_TEST_INSTALLER;
        window = mainWindowOf(installer);
        ASSERT_FALSE(window.empty()) << "the installer showed no window";
        frame = geometryOf(window);
    }

    Installer installer;
    std::string window;
    Geometry frame;
};

TEST_F(RealInstallerWindow, TheApplicationMenuOpensToQuitAndQuitEndsTheApplication)
{
    // The content keeps its 680 by 600; the menu bar stands above it, tall
    // enough for the application's name.
    EXPECT_EQ(frame.width, 680);
    const int menuBar = frame.height - 600;
    ASSERT_GE(menuBar, 16) << "window " << frame.width << "x" << frame.height;

    bool clicked = false;
    xdotool({"mousemove", "--window", window, "24", std::to_string(menuBar / 2), "click", "1"}, &clicked);
    ASSERT_TRUE(clicked);
    const std::string menu = popupOf(installer, window);
    ASSERT_FALSE(menu.empty()) << "a click on the menu bar opened no menu";
    const Geometry opened = geometryOf(menu);
    // It opens under its title, at the window's left edge.
    EXPECT_EQ(opened.y, frame.y + menuBar);
    EXPECT_LE(std::abs(opened.x - frame.x), 8);
    photograph("installer-application-menu-open.png");
    EXPECT_FALSE(installer.exitStatus(std::chrono::seconds(0))) << "opening the menu ended the application";

    // The menu holds the one item: its middle is on "Quit VL Plugins Installer".
    xdotool({"mousemove", std::to_string(opened.x + opened.width / 2), std::to_string(opened.y + opened.height / 2),
             "click", "1"},
            &clicked);
    ASSERT_TRUE(clicked);
    EXPECT_EQ(installer.exitStatus(hangLimit), 0) << "the Quit item did not end the application";
}

TEST_F(RealInstallerWindow, ControlQEndsTheApplication)
{
    bool typed = false;
    xdotool({"windowfocus", "--sync", window, "key", "--clearmodifiers", "ctrl+q"}, &typed);
    ASSERT_TRUE(typed);
    EXPECT_EQ(installer.exitStatus(hangLimit), 0) << "Ctrl+Q did not end the application";
}

} // namespace
