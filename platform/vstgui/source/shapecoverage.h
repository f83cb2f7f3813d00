#pragma once

#include <cairo.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace VSTGUI {

// The coverage of the shapes an editor fills and strokes and of its texts, kept
// between frames. An editor draws the same knob rings, arcs, 729-point curves and
// labels on every 33 ms tick, and cairo's stroking, scan conversion and glyph handling
// cost far more than compositing a kept coverage.
//
// A shape's coverage depends only on its path in device space and its fill or stroke
// style: it is rendered once by cairo itself, onto an alpha surface of the target's
// size with the same coordinates (so cairo computes every edge exactly as it would on
// the target), and is then composited with the arithmetic cairo's image backend uses
// for a solid colour over: its own blend for an opaque colour, pixman's for a
// translucent one. The pixels equal those cairo draws directly.
//
// Texts are kept the same way: the glyphs' coverage, rendered by cairo, composited as
// cairo composites glyphs (with pixman's over, one glyph after another or through
// their sum; see keepGlyphs), for the layouts of the text cache.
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

    // A path in device space as devicePath() gives it, with its hashOfPath().
    struct DevicePath {
        const std::vector<double>& points;
        std::uint64_t hash;
    };

    // Paints cr's current path, filled or stroked in cr's current style, in cr's
    // current source (a solid colour) with the over operator, onto cr's target inside
    // clip (device pixels). Leaves the path in cr. False when it cannot paint this
    // exactly (another kind of target, source or operator, aliased drawing, a disabled
    // cache): the caller then lets cairo draw.
    // kept, when given, is the path in device space, for a path not in cr.
    bool paint(cairo_t* cr, Paint how, const cairo_rectangle_int_t& clip, const DevicePath* kept = nullptr);

    // Shows glyphs onto a context, with the matrix and current point it sets itself:
    // all of them (glyph -1) or only the one given, each at its own place.
    using GlyphRender = std::function<void(cairo_t* onto, int glyph)>;

    // Paints count glyphs as paint() paints a shape, from their coverage rendered by
    // cairo (see keepGlyphs). glyphs names them and where they lie on the device: the
    // same glyphs always have the same name. reach is the device box (inside the
    // target) outside which they leave no ink. A text is kept the second time it is
    // drawn; false the first time, or when it cannot be painted exactly.
    bool paintGlyphs(cairo_t* cr, const std::vector<double>& glyphs, const cairo_rectangle_int_t& reach, int count,
                     const GlyphRender& render, const cairo_rectangle_int_t& clip);

    // cr's current path in device space, each element's type followed by its points'
    // coordinates; false when cairo cannot give it.
    static bool devicePath(cairo_t* cr, std::vector<double>& path);
    static std::uint64_t hashOfPath(const std::vector<double>& path);

    // While disabled every shape is left to cairo, and what is kept stays (for comparisons).
    void setEnabled(bool on);
    bool enabled() const { return on; }
    void clear();

    struct Counts {
        std::uint64_t hits{0}; // shapes
        std::uint64_t misses{0};
        std::uint64_t textHits{0};
        std::uint64_t textMisses{0}; // texts kept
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

    // How a coverage is composited: cairo blends an opaque colour into a shape's
    // coverage itself and leaves a translucent one to pixman; glyphs always go to pixman.
    enum class Blend { shape, pixmanOver };

    // The target's size and the source's pixel, when cr draws in a way kept coverage can paint.
    bool paintable(cairo_t* cr, int& width, int& height, std::uint32_t& pixel);
    const Entry* find(const std::vector<double>& key, std::uint64_t hash);
    const Entry* render(cairo_t* cr, Paint how, const std::vector<double>& path, const cairo_matrix_t& matrix,
                        std::vector<double>&& key, std::uint64_t hash, int width, int height);
    static bool surfaceOfSize(cairo_surface_t*& surface, cairo_format_t format, int width, int height);
    cairo_t* scratchFor(int width, int height);
    // Keeps the coverage drawn onto the scratch inside the box, and clears it there.
    const Entry* keep(std::vector<double>&& key, std::uint64_t hash, int x0, int y0, int x1, int y1,
                      cairo_status_t drawn);
    const Entry* keepGlyphs(cairo_t* cr, std::vector<double>&& key, std::uint64_t hash,
                            const cairo_rectangle_int_t& reach, int count, const GlyphRender& render,
                            std::uint32_t pixel);
    bool drawOnto(cairo_t* cr, const cairo_rectangle_int_t& reach, const std::vector<std::uint32_t>& background,
                  const std::array<double, 4>* colour, const GlyphRender& render, std::vector<std::uint32_t>& drawn,
                  std::uint32_t& pixel);
    void takeScratch(const cairo_rectangle_int_t& box, std::uint8_t* dense);
    static void appendRuns(Entry& entry, const std::uint8_t* dense, const cairo_rectangle_int_t& box);
    const Entry* store(Entry&& entry);
    void composite(cairo_surface_t* target, const Entry& entry, const cairo_rectangle_int_t& clip, std::uint32_t pixel,
                   Blend blend);
    bool sourcePixel(cairo_t* cr, std::uint32_t& pixel);

    bool on{true};
    std::list<Entry> entries; // most recently used first
    std::unordered_multimap<std::uint64_t, std::list<Entry>::iterator> index;
    std::size_t held{0};
    Counts tally;
    cairo_surface_t* scratch{nullptr};
    cairo_surface_t* testSurface{nullptr}; // where glyphs are drawn to learn how cairo composites them
    std::vector<std::uint8_t> dense; // reused between calls
    std::unordered_set<std::uint64_t> sightings; // texts drawn once, not kept yet
    std::unordered_set<std::uint64_t> refused; // texts that cannot be kept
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
