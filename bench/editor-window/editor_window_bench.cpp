// The whole cost of an editor in a real X11 window, as a host sees it: the built
// bundle is loaded through our test host, an audio thread feeds it noise whose level
// jumps every 50 ms and never repeats, and the main thread serves the editor's window
// events and timers from a run loop, as a host's main loop would. Reported per second
// of wall time: the process's CPU minus the audio thread's and minus the same run
// without an editor, for the editor shown and for it hidden (its host window unmapped),
// and the X server's CPU. Targets on this machine: hidden at most 0.1 ms per second,
// shown at most 12 ms per second (0.4 ms per 33 ms tick, all in).
//
// Usage: vl_editor_window_bench [seconds per case] [bundle name ...]; it starts an
// X server of its own (Xvfb) unless DISPLAY is set.
#include "fake_run_loop.h"
#include "test_host.h"

#include "public.sdk/source/vst/hosting/parameterchanges.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>

namespace {

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// utime + stime of a process, in seconds.
double processCpu(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::vector<std::string> fields;
    std::string field;
    for (size_t i = close + 2; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += line[i];
        }
    }
    // Fields from the state on: utime is the 12th, stime the 13th.
    if (fields.size() < 13)
        return 0;
    return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

class Server
{
public:
    Server()
    {
        if (const char* d = std::getenv("DISPLAY"); d && *d)
            return;
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty())
            setenv("DISPLAY", (":" + number).c_str(), 1);
    }
    ~Server()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    pid_t pid{-1}; // -1: a server of someone else's
};

// Stereo noise in 512-sample blocks at the pace of 48 kHz; its level jumps every 50 ms
// to a new value from a generator that does not repeat within a run.
class AudioThread
{
public:
    explicit AudioThread(vl::test::Plugin& plugin) : plugin(plugin), thread([this] { run(); }) { }
    ~AudioThread()
    {
        stop = true;
        thread.join();
    }
    double cpu() const { return cpuUsed.load(); }

private:
    void run()
    {
        using namespace Steinberg::Vst;
        constexpr int block = 512;
        HostProcessData data;
        data.prepare(2, block);
        ParameterChanges changes(4);
        data.inputParameterChanges = &changes;
        std::uint64_t state = 0x9E3779B97F4A7C15ull;
        auto random = [&state] {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return static_cast<double>(state >> 11) / 9007199254740992.0;
        };
        double level = 0.1;
        long sample = 0;
        const double clockStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        auto due = std::chrono::steady_clock::now();
        while (!stop) {
            for (int i = 0; i < block; ++i, ++sample) {
                if (sample % 2400 == 0)
                    level = std::pow(10.0, (-60 + 60 * random()) / 20);
                const auto v = static_cast<float>(level * (2 * random() - 1));
                data.inputChannel(0)[i] = v;
                data.inputChannel(1)[i] = v;
            }
            plugin.processor->process(data);
            cpuUsed = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - clockStart;
            due += std::chrono::microseconds(block * 1000000 / 48000);
            std::this_thread::sleep_until(due);
        }
    }

    vl::test::Plugin& plugin;
    std::atomic<bool> stop{false};
    std::atomic<double> cpuUsed{0};
    std::thread thread;
};

struct Cost {
    double editor; // ms per second: process CPU minus the audio thread
    double server; // ms per second: the X server's CPU
};

// Runs the loop for this long with the audio flowing; what the main thread and the
// server cost per second.
Cost measure(vstgui_test::FakeRunLoop& loop, AudioThread& audio, pid_t server, double seconds)
{
    const double process0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double audio0 = audio.cpu();
    const double server0 = server > 0 ? processCpu(server) : 0;
    const auto start = std::chrono::steady_clock::now();
    loop.pumpFor(static_cast<int>(seconds * 1000));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
    const double audioUsed = audio.cpu() - audio0;
    const double serverUsed = server > 0 ? processCpu(server) - server0 : 0;
    return {1000 * (process - audioUsed) / wall, 1000 * serverUsed / wall};
}

bool benchBundle(const std::string& name, Display* display, pid_t server, double seconds)
{
    std::string error;
    auto plugin = vl::test::Plugin::load(vl::test::bundlePath(name), error);
    if (!plugin || !plugin->initialize() || !plugin->connect() || !plugin->start(48000, 2, 512)) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), error.empty() ? "does not start" : error.c_str());
        return false;
    }
    auto* loop = new vstgui_test::FakeRunLoop();
    Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1000, 650, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);
    Cost none{}, shown{}, hidden{};
    {
        AudioThread audio(*plugin);
        none = measure(*loop, audio, server, seconds);
        Steinberg::IPlugView* view = plugin->controller->createView("editor");
        if (!view) {
            std::fprintf(stderr, "%s: no editor\n", name.c_str());
            return false;
        }
        view->setFrame(loop);
        if (view->attached(reinterpret_cast<void*>(parent), Steinberg::kPlatformTypeX11EmbedWindowID) !=
            Steinberg::kResultTrue) {
            std::fprintf(stderr, "%s: the editor did not open\n", name.c_str());
            view->release();
            return false;
        }
        loop->pumpFor(500); // the first pictures
        shown = measure(*loop, audio, server, seconds);
        XUnmapWindow(display, parent);
        XSync(display, False);
        loop->pumpFor(200);
        hidden = measure(*loop, audio, server, seconds);
        view->removed();
        view->release();
    }
    plugin->stop();
    XDestroyWindow(display, parent);
    XSync(display, False);
    loop->release();
    std::printf("%-16s shown %7.2f ms/s (X server %6.2f)   hidden %7.2f ms/s (X server %6.2f)\n", name.c_str(),
                shown.editor - none.editor, shown.server - none.server, hidden.editor - none.editor,
                hidden.server - none.server);
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 3;
    std::vector<std::string> bundles;
    if (argc > 1)
        seconds = std::atof(argv[1]);
    for (int i = 2; i < argc; ++i)
        bundles.emplace_back(argv[i]);
    if (bundles.empty())
        bundles = {"VL Six Band EQ", "VL Compressor", "VL Gate", "VL Vocal Reverb", "VL De-Esser", "VL Vocal Delay"};
    Server server;
    std::printf("per second of wall time, %.1f s per case, minus the same host without the editor\n", seconds);
    std::fflush(stdout);
    bool ok = true;
    // Each bundle in a process of its own, as a host that loads one plug-in.
    for (const auto& name : bundles) {
        const pid_t child = fork();
        if (child == 0) {
            Display* display = XOpenDisplay(nullptr);
            if (!display) {
                std::fprintf(stderr, "no X server (Xvfb, package xvfb)\n");
                _exit(1);
            }
            const bool done = benchBundle(name, display, server.pid, seconds);
            XCloseDisplay(display);
            std::fflush(stdout);
            _exit(done ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return ok ? 0 : 1;
}
