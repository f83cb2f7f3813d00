#pragma once
// What the real-window tests share: shell commands (xdotool, import) and the
// screenshots they take, read back as PNG.
#include "vstgui/vstgui.h"

#include <cairo.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <string>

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
    explicit Screenshot(const std::string& path) : surface(cairo_image_surface_create_from_png(path.c_str())) {}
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

} // namespace editor_test
