#pragma once
// What the real-window tests share: shell commands (xdotool, import) and the
// screenshots they take, read back as PNG.
#include "vstgui/vstgui.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace editor_test {

inline std::string quoted(const std::string& s) { return "'" + s + "'"; }

inline bool run(const std::string& command)
{
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class Screenshot
{
public:
    explicit Screenshot(const std::string& path) : surface(cairo_image_surface_create_from_png(path.c_str())) { }
    ~Screenshot() { cairo_surface_destroy(surface); }
    Screenshot(const Screenshot&) = delete;
    Screenshot& operator=(const Screenshot&) = delete;

    bool valid() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(surface); }
    int height() const { return cairo_image_surface_get_height(surface); }
    VSTGUI::CColor pixel(int x, int y) const
    {
        const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
        const uint32_t rgb = reinterpret_cast<const uint32_t*>(row)[x];
        return VSTGUI::CColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    }

private:
    cairo_surface_t* surface;
};

// Reads the peer host's output up to its "editor WxH window ID" line and returns the
// window's id (empty when the host ended first); every line read goes into lines.
inline std::string waitForEditorWindow(FILE* host, std::vector<std::string>& lines)
{
    char line[512];
    while (std::fgets(line, sizeof line, host)) {
        lines.emplace_back(line);
        int width = 0, height = 0;
        char id[32] = {};
        if (std::sscanf(line, "editor %dx%d window %31s", &width, &height, id) == 3) {
            EXPECT_EQ(width, 1000);
            EXPECT_EQ(height, 650);
            return id;
        }
    }
    return {};
}

} // namespace editor_test
