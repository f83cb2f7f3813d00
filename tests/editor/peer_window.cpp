#include "peer_window.h"

#include "screenshot.h"

#include <sys/wait.h>

#include <sstream>

namespace editor_test {

PeerHostWindow::PeerHostWindow(const std::string& bundle, int seconds)
{
    const std::string command = quoted(PEER_HOST) + " " + quoted(bundle) +
        " --layouts stereo --block-sizes 512 --seconds 0.05 --open-editor " + std::to_string(seconds) + " 2>&1";
    host = popen(command.c_str(), "r");
    if (host)
        windowId = waitForEditorWindow(host, lines);
}

PeerHostWindow::~PeerHostWindow() { finish(); }

bool PeerHostWindow::click(int x, int y, int repeat) const
{
    return run(std::string(XDOTOOL) + " mousemove --window " + windowId + " " + std::to_string(x) + " " +
               std::to_string(y) + " click --repeat " + std::to_string(repeat) + " --delay 80 1");
}

bool PeerHostWindow::drag(int fromX, int fromY, int toX, int toY) const
{
    // In steps, as a hand would move, so the editor sees several moves.
    std::string command = std::string(XDOTOOL) + " mousemove --window " + windowId + " " + std::to_string(fromX) + " " +
        std::to_string(fromY) + " mousedown 1";
    for (int step = 1; step <= 4; ++step)
        command += " sleep 0.05 mousemove --window " + windowId + " " +
            std::to_string(fromX + (toX - fromX) * step / 4) + " " + std::to_string(fromY + (toY - fromY) * step / 4);
    command += " sleep 0.05 mouseup 1";
    return run(command);
}

bool PeerHostWindow::press(int x, int y, int times, double secondsApart) const
{
    std::string command = std::string(XDOTOOL) + " mousemove --window " + windowId + " " + std::to_string(x) + " " +
        std::to_string(y);
    for (int i = 0; i < times; ++i)
        command += (i ? " sleep " + std::to_string(secondsApart) : std::string()) + " mousedown 1 mouseup 1";
    return run(command);
}

bool PeerHostWindow::finish()
{
    if (!host)
        return false;
    char line[512];
    while (std::fgets(line, sizeof line, host))
        lines.emplace_back(line);
    const int status = pclose(host);
    host = nullptr;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool PeerHostWindow::has(const std::string& wanted) const
{
    for (const auto& l : lines)
        if (l == wanted + "\n")
            return true;
    return false;
}

std::vector<double> PeerHostWindow::editsOf(int index) const
{
    std::vector<double> values;
    for (const auto& l : lines) {
        int i = -1;
        double v = 0;
        if (std::sscanf(l.c_str(), "edit %d %lf", &i, &v) == 2 && i == index)
            values.push_back(v);
    }
    return values;
}

std::string PeerHostWindow::output() const
{
    std::ostringstream all;
    for (const auto& l : lines)
        all << l;
    return all.str();
}

} // namespace editor_test
