#include "shapecoverage.h"

#include "perthread.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <memory>

namespace VSTGUI {

namespace {

// Two 8-bit channels at a time, in the low bytes of each 16-bit half of a word.
constexpr std::uint32_t lanes = 0x00ff00ff;

// Each lane x * a / 255, rounded as cairo's own span filler rounds (bias 127) or as
// pixman rounds (bias 128).
inline std::uint32_t scale(std::uint32_t x, std::uint32_t a, std::uint32_t bias)
{
    const std::uint32_t t = (x & lanes) * a + bias * 0x00010001u;
    return ((t + ((t >> 8) & lanes)) >> 8) & lanes;
}

// Each lane a + b, held at 255.
inline std::uint32_t addHeld(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t t = a + b;
    t |= 0x01000100u - ((t >> 8) & lanes);
    return t & lanes;
}

// An opaque colour: cairo blends it into the destination by the coverage.
inline std::uint32_t blendOpaque(std::uint32_t source, std::uint32_t a, std::uint32_t destination)
{
    const std::uint32_t rb = addHeld(scale(source, a, 127), scale(destination, 255 - a, 127));
    const std::uint32_t ag = addHeld(scale(source >> 8, a, 127), scale(destination >> 8, 255 - a, 127));
    return rb | (ag << 8);
}

// A translucent colour: pixman takes the colour in by the coverage, then puts it over
// the destination.
inline std::uint32_t blendOver(std::uint32_t source, std::uint32_t a, std::uint32_t destination)
{
    const std::uint32_t in = scale(source, a, 128) | (scale(source >> 8, a, 128) << 8);
    const std::uint32_t keep = 255 - (in >> 24);
    const std::uint32_t rb = addHeld(in & lanes, scale(destination, keep, 128));
    const std::uint32_t ag = addHeld((in >> 8) & lanes, scale(destination >> 8, keep, 128));
    return rb | (ag << 8);
}

#if defined(__SSE2__)
// The same blends for two pixels at a time, each channel in a 16-bit lane: x * a / 255
// with the bias, as scale() takes it.
inline __m128i scale8(__m128i x, __m128i a, __m128i bias)
{
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, a), bias);
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// Two pixels' coverage, each over its four channels.
inline __m128i coverageOfTwo(const std::uint8_t* a)
{
    const auto first = static_cast<short>(a[0]), second = static_cast<short>(a[1]);
    return _mm_set_epi16(second, second, second, second, first, first, first, first);
}

inline __m128i twoPixels(const std::uint32_t* row)
{
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row)), _mm_setzero_si128());
}

inline void storeTwoPixels(std::uint32_t* row, __m128i lanes16)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(row), _mm_packus_epi16(lanes16, _mm_setzero_si128()));
}

// A run of partial coverage blended into a row (the row and the coverage never overlap).
void blendRunOpaque(std::uint32_t* row, const std::uint8_t* a, int count, std::uint32_t pixel)
{
    const __m128i source = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(pixel)), _mm_setzero_si128());
    const __m128i full = _mm_set1_epi16(255), bias = _mm_set1_epi16(127);
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        const __m128i c = coverageOfTwo(a + i);
        storeTwoPixels(
            row + i, _mm_add_epi16(scale8(source, c, bias), scale8(twoPixels(row + i), _mm_sub_epi16(full, c), bias)));
    }
    for (; i < count; ++i)
        row[i] = blendOpaque(pixel, a[i], row[i]);
}

void blendRunOver(std::uint32_t* row, const std::uint8_t* a, int count, std::uint32_t pixel)
{
    const __m128i source = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(pixel)), _mm_setzero_si128());
    const __m128i full = _mm_set1_epi16(255), bias = _mm_set1_epi16(128);
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        const __m128i in = scale8(source, coverageOfTwo(a + i), bias);
        // Each pixel's alpha (lanes 3 and 7) over its four lanes.
        const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(in, 0xff), 0xff);
        storeTwoPixels(row + i, _mm_add_epi16(in, scale8(twoPixels(row + i), _mm_sub_epi16(full, alpha), bias)));
    }
    for (; i < count; ++i)
        row[i] = blendOver(pixel, a[i], row[i]);
}

// A run wholly covered by an opaque colour.
void fillRun(std::uint32_t* row, int count, std::uint32_t pixel)
{
    const __m128i four = _mm_set1_epi32(static_cast<int>(pixel));
    int i = 0;
    for (; i + 4 <= count; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), four);
    for (; i < count; ++i)
        row[i] = pixel;
}

// A run wholly covered by a translucent colour, put over the row as pixman puts it.
void overRun(std::uint32_t* row, int count, std::uint32_t pixel)
{
    const __m128i source = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(pixel)), _mm_setzero_si128());
    const __m128i keep = _mm_set1_epi16(static_cast<short>(255 - (pixel >> 24))), bias = _mm_set1_epi16(128);
    int i = 0;
    for (; i + 2 <= count; i += 2)
        storeTwoPixels(row + i, _mm_add_epi16(source, scale8(twoPixels(row + i), keep, bias)));
    for (; i < count; ++i)
        row[i] = blendOver(pixel, 255, row[i]);
}

#else
void fillRun(std::uint32_t* row, int count, std::uint32_t pixel) { std::fill(row, row + count, pixel); }

void overRun(std::uint32_t* row, int count, std::uint32_t pixel)
{
    for (int i = 0; i < count; ++i)
        row[i] = blendOver(pixel, 255, row[i]);
}

// A run of partial coverage blended into a row.
void blendRunOpaque(std::uint32_t* row, const std::uint8_t* a, int count, std::uint32_t pixel)
{
    for (int i = 0; i < count; ++i)
        row[i] = blendOpaque(pixel, a[i], row[i]);
}

void blendRunOver(std::uint32_t* row, const std::uint8_t* a, int count, std::uint32_t pixel)
{
    for (int i = 0; i < count; ++i)
        row[i] = blendOver(pixel, a[i], row[i]);
}

#endif

std::uint64_t hashOf(const std::vector<double>& values)
{
    std::uint64_t h = 1469598103934665603ull;
    for (double v : values) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        h = (h ^ bits) * 1099511628211ull;
        h ^= h >> 29;
    }
    return h;
}

} // namespace

ShapeCoverage& ShapeCoverage::forThisThread() { return moduleObjectForThisThread<ShapeCoverage>(); }

ShapeCoverage::~ShapeCoverage()
{
    if (scratch)
        cairo_surface_destroy(scratch);
    if (testSurface)
        cairo_surface_destroy(testSurface);
}

void ShapeCoverage::setEnabled(bool enabled) { on = enabled; }

void ShapeCoverage::clear()
{
    entries.clear();
    index.clear();
    sightings.clear();
    refused.clear();
    held = 0;
}

// The premultiplied pixel of the source colour, as cairo makes it: painted by cairo
// itself rather than computed again here, and kept for the few colours an editor uses.
bool ShapeCoverage::sourcePixel(cairo_t* cr, std::uint32_t& pixel)
{
    cairo_pattern_t* source = cairo_get_source(cr);
    Colour c;
    if (cairo_pattern_get_type(source) != CAIRO_PATTERN_TYPE_SOLID ||
        cairo_pattern_get_rgba(source, &c.rgba[0], &c.rgba[1], &c.rgba[2], &c.rgba[3]) != CAIRO_STATUS_SUCCESS)
        return false;
    for (const Colour& known : colours)
        if (known.rgba == c.rgba) {
            pixel = known.pixel;
            return true;
        }
    cairo_surface_t* one = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* paint = cairo_create(one);
    cairo_set_operator(paint, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(paint, c.rgba[0], c.rgba[1], c.rgba[2], c.rgba[3]);
    cairo_paint(paint);
    cairo_destroy(paint);
    cairo_surface_flush(one);
    std::memcpy(&c.pixel, cairo_image_surface_get_data(one), sizeof c.pixel);
    cairo_surface_destroy(one);
    colours[nextColour] = c;
    nextColour = (nextColour + 1) % colours.size();
    pixel = c.pixel;
    return true;
}

namespace {
// How many points an element of a path of that type has.
int pointsOf(double type)
{
    switch (static_cast<cairo_path_data_type_t>(type)) {
    case CAIRO_PATH_MOVE_TO:
    case CAIRO_PATH_LINE_TO:
        return 1;
    case CAIRO_PATH_CURVE_TO:
        return 3;
    case CAIRO_PATH_CLOSE_PATH:
        break;
    }
    return 0;
}
} // namespace

// With the identity matrix cairo hands back its own fixed-point coordinates exactly.
bool ShapeCoverage::devicePath(cairo_t* cr, std::vector<double>& path)
{
    path.clear();
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    cairo_identity_matrix(cr);
    cairo_path_t* copy = cairo_copy_path(cr);
    cairo_set_matrix(cr, &matrix);
    const bool copied = copy->status == CAIRO_STATUS_SUCCESS;
    for (int i = 0; copied && i < copy->num_data; i += copy->data[i].header.length) {
        const cairo_path_data_t& header = copy->data[i];
        path.push_back(double(header.header.type));
        for (int p = 1; p < header.header.length; ++p)
            path.insert(path.end(), {copy->data[i + p].point.x, copy->data[i + p].point.y});
    }
    cairo_path_destroy(copy);
    return copied;
}

std::uint64_t ShapeCoverage::hashOfPath(const std::vector<double>& path) { return hashOf(path); }

bool ShapeCoverage::paintable(cairo_t* cr, int& width, int& height, std::uint32_t& pixel)
{
    if (!on || cairo_get_operator(cr) != CAIRO_OPERATOR_OVER)
        return false;
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32)
        return false;
    double dx = 0, dy = 0, sx = 1, sy = 1;
    cairo_surface_get_device_offset(target, &dx, &dy);
    cairo_surface_get_device_scale(target, &sx, &sy);
    if (dx != 0 || dy != 0 || sx != 1 || sy != 1)
        return false;
    width = cairo_image_surface_get_width(target);
    height = cairo_image_surface_get_height(target);
    return sourcePixel(cr, pixel);
}

bool ShapeCoverage::paint(cairo_t* cr, Paint how, const cairo_rectangle_int_t& clip, const DevicePath* kept)
{
    int width = 0, height = 0;
    std::uint32_t pixel = 0;
    if (cairo_get_antialias(cr) == CAIRO_ANTIALIAS_NONE || !paintable(cr, width, height, pixel))
        return false;

    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    if (!kept && !devicePath(cr, copied))
        return false;
    const std::vector<double>& path = kept ? kept->points : copied;

    key.clear();
    key.insert(key.end(),
               {how == Paint::fill ? 0. : 1., double(cairo_get_antialias(cr)), cairo_get_tolerance(cr), double(width),
                double(height), matrix.xx, matrix.yx, matrix.xy, matrix.yy, matrix.x0, matrix.y0});
    if (how == Paint::fill) {
        key.push_back(double(cairo_get_fill_rule(cr)));
    } else {
        key.insert(key.end(),
                   {cairo_get_line_width(cr), double(cairo_get_line_cap(cr)), double(cairo_get_line_join(cr)),
                    cairo_get_miter_limit(cr)});
        const int dashes = cairo_get_dash_count(cr);
        std::vector<double> dash(static_cast<std::size_t>(dashes));
        double offset = 0;
        cairo_get_dash(cr, dash.data(), &offset);
        key.push_back(dashes);
        key.insert(key.end(), dash.begin(), dash.end());
        key.push_back(offset);
    }
    // A kept path's hash is kept with it: a curve of hundreds of points is not hashed again.
    const std::uint64_t hash = hashOf(key) * 31 + (kept ? kept->hash : hashOf(path));
    key.insert(key.end(), path.begin(), path.end());
    const Entry* entry = find(key, hash);
    if (entry) {
        ++tally.hits;
    } else {
        ++tally.misses;
        entry = render(cr, how, path, matrix, std::move(key), hash, width, height);
    }
    if (!entry)
        return false;
    composite(cairo_get_group_target(cr), *entry, clip, pixel, Blend::shape);
    return true;
}

bool ShapeCoverage::paintGlyphs(cairo_t* cr, const std::vector<double>& glyphs, const cairo_rectangle_int_t& reach,
                                int count, const GlyphRender& render, const cairo_rectangle_int_t& clip)
{
    int width = 0, height = 0;
    std::uint32_t pixel = 0;
    if (!paintable(cr, width, height, pixel) || reach.width <= 0 || reach.height <= 0 || reach.x < 0 || reach.y < 0 ||
        reach.x + reach.width > width || reach.y + reach.height > height)
        return false;
    key.clear();
    key.insert(key.end(), {2., double(width), double(height)});
    key.insert(key.end(), glyphs.begin(), glyphs.end());
    const std::uint64_t hash = hashOf(key);
    const Entry* entry = find(key, hash);
    if (entry) {
        ++tally.textHits;
    } else {
        // A text drawn once (a readout's passing value) is left to cairo: keeping it
        // costs a few renderings of it, worth it only for a text drawn again.
        if (refused.count(hash) || sightings.insert(hash).second) {
            if (sightings.size() > 4096)
                sightings.clear();
            return false;
        }
        ++tally.textMisses;
        entry = keepGlyphs(cr, std::move(key), hash, reach, count, render, pixel);
        if (!entry) {
            if (refused.size() > 4096)
                refused.clear();
            refused.insert(hash);
            return false;
        }
    }
    composite(cairo_get_group_target(cr), *entry, clip, pixel, Blend::pixmanOver);
    return true;
}

namespace {
// Over, as pixman composites a solid colour through a mask.
void overThrough(std::uint32_t* pixels, const std::uint8_t* mask, std::size_t count, std::uint32_t colour)
{
    for (std::size_t i = 0; i < count; ++i)
        if (mask[i])
            pixels[i] = blendOver(colour, mask[i], pixels[i]);
}
} // namespace

// cairo composites a run of glyphs either one glyph after another (when no glyph's box
// meets those before it) or through the sum of their masks. The two differ only where
// two glyphs' antialiased edges share a pixel, and the choice is cairo's own: where
// they do share one, it is found by drawing the glyphs both ways onto a test
// background and comparing with what cairo draws there. The coverage is kept glyph by
// glyph, in order (composited in turn), or as the sum.
const ShapeCoverage::Entry* ShapeCoverage::keepGlyphs(cairo_t* cr, std::vector<double>&& entryKey, std::uint64_t hash,
                                                      const cairo_rectangle_int_t& reach, int count,
                                                      const GlyphRender& render, std::uint32_t pixel)
{
    const int width = cairo_image_surface_get_width(cairo_get_group_target(cr));
    const int height = cairo_image_surface_get_height(cairo_get_group_target(cr));
    const std::size_t area = static_cast<std::size_t>(reach.width) * static_cast<std::size_t>(reach.height);
    // The sum of all glyphs' masks first (glyph -1), then each glyph's own.
    std::vector<std::vector<std::uint8_t>> masks;
    for (int glyph = -1; glyph < count; ++glyph) {
        cairo_t* s = scratchFor(width, height);
        if (!s)
            return nullptr;
        // Clipped to the reach, so that nothing is left on the scratch outside what is cleared.
        cairo_rectangle(s, reach.x, reach.y, reach.width, reach.height);
        cairo_clip(s);
        cairo_set_operator(s, CAIRO_OPERATOR_ADD);
        cairo_set_source_rgba(s, 1, 1, 1, 1);
        render(s, glyph);
        const cairo_status_t status = cairo_status(s);
        cairo_destroy(s);
        masks.emplace_back(area);
        takeScratch(reach, masks.back().data());
        if (status != CAIRO_STATUS_SUCCESS)
            return nullptr;
    }
    const std::vector<std::uint8_t>& sum = masks.front();
    bool shared = false;
    for (std::size_t i = 0; i < area; ++i) {
        unsigned total = 0, covering = 0;
        for (std::size_t g = 1; g < masks.size(); ++g) {
            total += masks[g][i];
            covering += masks[g][i] != 0;
        }
        if (std::min(total, 255u) != sum[i])
            return nullptr; // the glyphs drawn alone are not the glyphs drawn together
        shared = shared || covering > 1;
    }

    bool oneByOne = false;
    if (shared) {
        // The target's own background and colour first, then others that tell the
        // two ways apart where those do not.
        struct Test {
            bool own;
            std::uint32_t background;
            std::array<double, 4> colour;
        };
        const Test tests[] = {{true, 0, {}},
                              {false, 0xff808080u, {1, 1, 1, 1}},
                              {false, 0xff333333u, {0.9, 0.6, 0.2, 0.55}},
                              {false, 0xffc8c8c8u, {0.1, 0.3, 0.7, 1}}};
        bool told = false;
        for (const Test& test : tests) {
            cairo_surface_t* target = cairo_get_group_target(cr);
            std::vector<std::uint32_t> background(area, test.background);
            if (test.own) {
                cairo_surface_flush(target);
                const unsigned char* data = cairo_image_surface_get_data(target);
                const int stride = cairo_image_surface_get_stride(target);
                for (int y = 0; y < reach.height; ++y)
                    std::memcpy(background.data() + static_cast<std::size_t>(y) * reach.width,
                                data + static_cast<std::ptrdiff_t>(reach.y + y) * stride + 4 * reach.x,
                                4 * static_cast<std::size_t>(reach.width));
            }
            std::uint32_t colour = pixel;
            std::vector<std::uint32_t> drawn;
            if (!drawOnto(cr, reach, background, test.own ? nullptr : &test.colour, render, drawn, colour))
                return nullptr;
            std::vector<std::uint32_t> throughSum = background, inTurn = background;
            overThrough(throughSum.data(), sum.data(), area, colour);
            for (std::size_t g = 1; g < masks.size(); ++g)
                overThrough(inTurn.data(), masks[g].data(), area, colour);
            const bool bySum = drawn == throughSum, byTurn = drawn == inTurn;
            if (!bySum && !byTurn)
                return nullptr;
            if (bySum != byTurn) {
                oneByOne = byTurn;
                told = true;
                break;
            }
        }
        if (!told)
            return nullptr;
    }

    Entry entry;
    entry.key = std::move(entryKey);
    entry.hash = hash;
    if (oneByOne) {
        for (std::size_t g = 1; g < masks.size(); ++g)
            appendRuns(entry, masks[g].data(), reach);
    } else {
        appendRuns(entry, sum.data(), reach);
    }
    return store(std::move(entry));
}

// Draws the glyphs, in the colour given (or cr's source), over the background inside
// the reach, as cairo draws them onto the target.
bool ShapeCoverage::drawOnto(cairo_t* cr, const cairo_rectangle_int_t& reach,
                             const std::vector<std::uint32_t>& background, const std::array<double, 4>* colour,
                             const GlyphRender& render, std::vector<std::uint32_t>& drawn, std::uint32_t& pixel)
{
    cairo_surface_t* target = cairo_get_group_target(cr);
    const int width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
    if (!surfaceOfSize(testSurface, CAIRO_FORMAT_ARGB32, width, height))
        return false;
    cairo_surface_flush(testSurface);
    unsigned char* data = cairo_image_surface_get_data(testSurface);
    const int stride = cairo_image_surface_get_stride(testSurface);
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(reach.width);
    for (int y = 0; y < reach.height; ++y)
        std::memcpy(data + static_cast<std::ptrdiff_t>(reach.y + y) * stride + 4 * reach.x,
                    background.data() + static_cast<std::size_t>(y) * reach.width, rowBytes);
    cairo_surface_mark_dirty_rectangle(testSurface, reach.x, reach.y, reach.width, reach.height);
    cairo_t* t = cairo_create(testSurface);
    cairo_rectangle(t, reach.x, reach.y, reach.width, reach.height);
    cairo_clip(t);
    if (colour) {
        cairo_set_source_rgba(t, (*colour)[0], (*colour)[1], (*colour)[2], (*colour)[3]);
        if (!sourcePixel(t, pixel)) {
            cairo_destroy(t);
            return false;
        }
    } else {
        cairo_set_source(t, cairo_get_source(cr));
    }
    render(t, -1);
    const cairo_status_t status = cairo_status(t);
    cairo_destroy(t);
    cairo_surface_flush(testSurface);
    drawn.resize(background.size());
    for (int y = 0; y < reach.height; ++y)
        std::memcpy(drawn.data() + static_cast<std::size_t>(y) * reach.width,
                    data + static_cast<std::ptrdiff_t>(reach.y + y) * stride + 4 * reach.x, rowBytes);
    return status == CAIRO_STATUS_SUCCESS;
}

// Copies the scratch's coverage inside the box into dense (a row after another) and
// clears the scratch there.
void ShapeCoverage::takeScratch(const cairo_rectangle_int_t& box, std::uint8_t* dense)
{
    cairo_surface_flush(scratch);
    unsigned char* data = cairo_image_surface_get_data(scratch);
    const int stride = cairo_image_surface_get_stride(scratch);
    for (int y = 0; y < box.height; ++y) {
        unsigned char* row = data + static_cast<std::ptrdiff_t>(box.y + y) * stride + box.x;
        std::memcpy(dense + static_cast<std::size_t>(y) * box.width, row, static_cast<std::size_t>(box.width));
        std::memset(row, 0, static_cast<std::size_t>(box.width));
    }
    cairo_surface_mark_dirty_rectangle(scratch, box.x, box.y, box.width, box.height);
}

// Adds the runs of covered pixels of a dense coverage of the box to the entry.
void ShapeCoverage::appendRuns(Entry& entry, const std::uint8_t* dense, const cairo_rectangle_int_t& box)
{
    for (int y = 0; y < box.height; ++y) {
        const std::uint8_t* row = dense + static_cast<std::size_t>(y) * box.width;
        // Runs of whole coverage apart from runs of partial coverage.
        int x = 0;
        while (x < box.width) {
            while (x < box.width && row[x] == 0)
                ++x;
            const int start = x;
            const bool solid = x < box.width && row[x] == 255;
            while (x < box.width && row[x] != 0 && (row[x] == 255) == solid)
                ++x;
            if (x > start) {
                entry.runs.push_back(Run{box.y + y, box.x + start, x - start, solid, entry.alpha.size()});
                if (!solid)
                    entry.alpha.insert(entry.alpha.end(), row + start, row + x);
            }
        }
    }
}

void ShapeCoverage::composite(cairo_surface_t* target, const Entry& entry, const cairo_rectangle_int_t& clip,
                              std::uint32_t pixel, Blend blend)
{
    const int width = cairo_image_surface_get_width(target);
    const int height = cairo_image_surface_get_height(target);
    const int x0 = std::max(0, clip.x), y0 = std::max(0, clip.y);
    const int x1 = std::min(width, clip.x + clip.width), y1 = std::min(height, clip.y + clip.height);
    if (x0 >= x1 || y0 >= y1 || entry.runs.empty())
        return;
    cairo_surface_flush(target);
    unsigned char* data = cairo_image_surface_get_data(target);
    const int stride = cairo_image_surface_get_stride(target);
    const bool opaque = (pixel >> 24) == 0xff;
    const bool lerp = opaque && blend == Blend::shape;
    int top = y1, bottom = y0, left = x1, right = x0;
    for (const Run& run : entry.runs) {
        if (run.y < y0 || run.y >= y1)
            continue;
        const int from = std::max(run.x, x0), to = std::min(run.x + run.length, x1);
        if (from >= to)
            continue;
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(run.y) * stride);
        if (run.solid && opaque) {
            fillRun(row + from, to - from, pixel);
        } else if (run.solid) {
            overRun(row + from, to - from, pixel);
        } else {
            const std::uint8_t* a = entry.alpha.data() + run.offset + (from - run.x);
            if (lerp)
                blendRunOpaque(row + from, a, to - from, pixel);
            else
                blendRunOver(row + from, a, to - from, pixel);
        }
        top = std::min(top, run.y);
        bottom = std::max(bottom, run.y + 1);
        left = std::min(left, from);
        right = std::max(right, to);
    }
    if (top < bottom)
        cairo_surface_mark_dirty_rectangle(target, left, top, right - left, bottom - top);
}

const ShapeCoverage::Entry* ShapeCoverage::find(const std::vector<double>& wanted, std::uint64_t hash)
{
    auto [from, to] = index.equal_range(hash);
    for (auto i = from; i != to; ++i)
        if (i->second->key == wanted) {
            entries.splice(entries.begin(), entries, i->second);
            return &*i->second;
        }
    return nullptr;
}

// Renders the shape's coverage with cairo onto the scratch surface, in the target's
// coordinates and limits, and keeps it as runs of covered pixels.
const ShapeCoverage::Entry* ShapeCoverage::render(cairo_t* cr, Paint how, const std::vector<double>& path,
                                                  const cairo_matrix_t& matrix, std::vector<double>&& shapeKey,
                                                  std::uint64_t hash, int width, int height)
{
    // Where the shape can reach: its points (a curve stays inside its control points),
    // grown by how far a stroke reaches from its path (half the line width; a square
    // cap's corner; a miter join's tip, at most the miter limit's multiple of half the
    // width) under the matrix, and by pixels of antialiasing and flattening.
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    bool joins = false;
    int segments = 0; // of the current subpath
    for (std::size_t i = 0; i < path.size(); i += 1 + 2 * static_cast<std::size_t>(pointsOf(path[i]))) {
        switch (static_cast<cairo_path_data_type_t>(path[i])) {
        case CAIRO_PATH_MOVE_TO:
            segments = 0;
            break;
        case CAIRO_PATH_LINE_TO:
        case CAIRO_PATH_CURVE_TO:
            joins = joins || ++segments > 1 || path[i] == double(CAIRO_PATH_CURVE_TO);
            break;
        case CAIRO_PATH_CLOSE_PATH:
            joins = true;
            break;
        }
        for (int p = 0; p < pointsOf(path[i]); ++p) {
            const double x = path[i + 1 + 2 * static_cast<std::size_t>(p)];
            const double y = path[i + 2 + 2 * static_cast<std::size_t>(p)];
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    double margin = 3;
    if (how == Paint::stroke) {
        double reach = cairo_get_line_cap(cr) == CAIRO_LINE_CAP_SQUARE ? std::sqrt(2.) / 2 : 0.5;
        if (joins && cairo_get_line_join(cr) == CAIRO_LINE_JOIN_MITER)
            reach = std::max(reach, cairo_get_miter_limit(cr) / 2);
        const double norm = std::sqrt(matrix.xx * matrix.xx + matrix.xy * matrix.xy + matrix.yx * matrix.yx +
                                      matrix.yy * matrix.yy);
        margin += cairo_get_line_width(cr) * reach * norm;
    }
    const bool any = minX <= maxX && std::isfinite(minX + maxX + minY + maxY + margin);
    const int x0 = any ? static_cast<int>(std::clamp(std::floor(minX - margin), 0., double(width))) : 0;
    const int x1 = any ? static_cast<int>(std::clamp(std::ceil(maxX + margin), 0., double(width))) : 0;
    const int y0 = any ? static_cast<int>(std::clamp(std::floor(minY - margin), 0., double(height))) : 0;
    const int y1 = any ? static_cast<int>(std::clamp(std::ceil(maxY + margin), 0., double(height))) : 0;
    if (!any && !path.empty())
        return nullptr; // a point cairo cannot place: let cairo decide
    if (x0 >= x1 || y0 >= y1)
        return keep(std::move(shapeKey), hash, 0, 0, 0, 0, CAIRO_STATUS_SUCCESS);
    cairo_t* s = scratchFor(width, height);
    if (!s)
        return nullptr;
    // In device space, as kept: the identity matrix takes the coordinates as they are.
    for (std::size_t i = 0; i < path.size(); i += 1 + 2 * static_cast<std::size_t>(pointsOf(path[i]))) {
        const double* p = path.data() + i + 1;
        switch (static_cast<cairo_path_data_type_t>(path[i])) {
        case CAIRO_PATH_MOVE_TO:
            cairo_move_to(s, p[0], p[1]);
            break;
        case CAIRO_PATH_LINE_TO:
            cairo_line_to(s, p[0], p[1]);
            break;
        case CAIRO_PATH_CURVE_TO:
            cairo_curve_to(s, p[0], p[1], p[2], p[3], p[4], p[5]);
            break;
        case CAIRO_PATH_CLOSE_PATH:
            cairo_close_path(s);
            break;
        }
    }
    cairo_set_matrix(s, &matrix);
    cairo_set_antialias(s, cairo_get_antialias(cr));
    cairo_set_tolerance(s, cairo_get_tolerance(cr));
    cairo_set_source_rgba(s, 1, 1, 1, 1);
    if (how == Paint::fill) {
        cairo_set_fill_rule(s, cairo_get_fill_rule(cr));
        cairo_fill(s);
    } else {
        cairo_set_line_width(s, cairo_get_line_width(cr));
        cairo_set_line_cap(s, cairo_get_line_cap(cr));
        cairo_set_line_join(s, cairo_get_line_join(cr));
        cairo_set_miter_limit(s, cairo_get_miter_limit(cr));
        const int dashes = cairo_get_dash_count(cr);
        std::vector<double> dash(static_cast<std::size_t>(dashes));
        double offset = 0;
        cairo_get_dash(cr, dash.data(), &offset);
        cairo_set_dash(s, dash.data(), dashes, offset);
        cairo_stroke(s);
    }
    const cairo_status_t status = cairo_status(s);
    cairo_destroy(s);
    return keep(std::move(shapeKey), hash, x0, y0, x1, y1, status);
}

// Makes surface one of that format and size, unless it is one already.
bool ShapeCoverage::surfaceOfSize(cairo_surface_t*& surface, cairo_format_t format, int width, int height)
{
    if (!surface || cairo_image_surface_get_width(surface) != width ||
        cairo_image_surface_get_height(surface) != height) {
        if (surface)
            cairo_surface_destroy(surface);
        surface = cairo_image_surface_create(format, width, height);
    }
    return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
}

// A context drawing onto the alpha scratch surface of the target's size, which is
// clear wherever nothing is being kept.
cairo_t* ShapeCoverage::scratchFor(int width, int height)
{
    return surfaceOfSize(scratch, CAIRO_FORMAT_A8, width, height) ? cairo_create(scratch) : nullptr;
}

const ShapeCoverage::Entry* ShapeCoverage::keep(std::vector<double>&& entryKey, std::uint64_t hash, int x0, int y0,
                                                int x1, int y1, cairo_status_t drawn)
{
    Entry entry;
    entry.key = std::move(entryKey);
    entry.hash = hash;
    if (x0 < x1 && y0 < y1) {
        const cairo_rectangle_int_t box{x0, y0, x1 - x0, y1 - y0};
        dense.resize(static_cast<std::size_t>(box.width) * static_cast<std::size_t>(box.height));
        takeScratch(box, dense.data());
        appendRuns(entry, dense.data(), box);
    }
    if (drawn != CAIRO_STATUS_SUCCESS)
        return nullptr;
    return store(std::move(entry));
}

const ShapeCoverage::Entry* ShapeCoverage::store(Entry&& entry)
{
    const std::uint64_t hash = entry.hash;
    held += entry.bytes();
    entries.push_front(std::move(entry));
    index.emplace(hash, entries.begin());
    while (held > capacityBytes && entries.size() > 1) {
        Entry& old = entries.back();
        auto [from, to] = index.equal_range(old.hash);
        for (auto i = from; i != to; ++i)
            if (&*i->second == &old) {
                index.erase(i);
                break;
            }
        held -= old.bytes();
        entries.pop_back();
    }
    return &entries.front();
}

} // namespace VSTGUI
