#pragma once

#include <cairo.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

namespace VSTGUI {

// The coverage of the shapes an editor fills and strokes, kept between frames. An
// editor draws the same knob rings, arcs and 729-point curves on every 33 ms tick, and
// cairo's stroking and scan conversion cost far more than compositing a kept coverage.
//
// A shape's coverage depends only on its path in device space and its fill or stroke
// style: it is rendered once by cairo itself, onto an alpha surface of the target's
// size with the same coordinates (so cairo computes every edge exactly as it would on
// the target), and is then composited with the arithmetic cairo's image backend uses
// for a solid colour over: its own blend for an opaque colour, pixman's for a
// translucent one. The pixels equal those cairo draws directly.
//
// The coverage is composited inside the clip rectangle pixel by pixel, unclipped
// otherwise: a shape redrawn under a clip gives exactly the pixels the whole shape
// gives there. (cairo clips a shape's outline to the clip before scan conversion,
// which shades pixels along a clip edge crossing a slanted edge differently.)
class ShapeCoverage
{
public:
    static constexpr std::size_t capacityBytes = 16u << 20;

    enum class Paint { fill, stroke };

    static ShapeCoverage& forThisThread();

    // Paints cr's current path, filled or stroked in cr's current style, in cr's
    // current source (a solid colour) with the over operator, onto cr's target inside
    // clip (device pixels). Leaves the path in cr. False when it cannot paint this
    // exactly (another kind of target, source or operator, aliased drawing, a disabled
    // cache): the caller then lets cairo draw.
    // kept, when given, is the path as devicePath() gave it, for a path not in cr.
    bool paint(cairo_t* cr, Paint how, const cairo_rectangle_int_t& clip, const std::vector<double>* kept = nullptr);

    // cr's current path in device space, each element's type followed by its points'
    // coordinates; false when cairo cannot give it.
    static bool devicePath(cairo_t* cr, std::vector<double>& path);

    // While disabled every shape is left to cairo, and what is kept stays (for comparisons).
    void setEnabled(bool on);
    bool enabled() const { return on; }
    void clear();

    struct Counts {
        std::uint64_t hits{0};
        std::uint64_t misses{0};
    };
    Counts counts() const { return tally; }
    std::size_t size() const { return entries.size(); }
    std::size_t bytes() const { return held; }

    ~ShapeCoverage();

private:
    // A row's run of pixels wholly covered (solid), or each partly covered.
    struct Run {
        int y;
        int x;
        int length;
        bool solid;
        std::size_t offset; // of a partial run's coverage in Entry::alpha
    };
    struct Entry {
        std::vector<double> key;
        std::uint64_t hash{0};
        std::vector<Run> runs;
        std::vector<std::uint8_t> alpha;
        std::size_t bytes() const
        {
            return sizeof(Entry) + key.size() * sizeof(double) + runs.size() * sizeof(Run) + alpha.size();
        }
    };

    const Entry* find(const std::vector<double>& key, std::uint64_t hash);
    const Entry* render(cairo_t* cr, Paint how, const std::vector<double>& path, const cairo_matrix_t& matrix,
                        std::vector<double>&& key, std::uint64_t hash, int width, int height);
    bool sourcePixel(cairo_t* cr, std::uint32_t& pixel);

    bool on{true};
    std::list<Entry> entries; // most recently used first
    std::unordered_multimap<std::uint64_t, std::list<Entry>::iterator> index;
    std::size_t held{0};
    Counts tally;
    cairo_surface_t* scratch{nullptr};
    std::vector<double> key; // reused between calls
    std::vector<double> copied; // reused between calls
    // The premultiplied pixels cairo makes of the last source colours.
    struct Colour {
        std::array<double, 4> rgba{-1, -1, -1, -1};
        std::uint32_t pixel{0};
    };
    std::array<Colour, 16> colours;
    std::size_t nextColour{0};
};

} // namespace VSTGUI
