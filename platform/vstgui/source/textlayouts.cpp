#include "textlayouts.h"

#include "perthread.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

namespace VSTGUI {

namespace {

using FontKey = std::tuple<std::string, double, int32_t>;

// Fonts are resolved once per name, size and style and kept for the life of the module:
// the editors draw with the same handful of fonts. Every drawing thread shares them,
// under fontsMutex; a font once in the map stays at its place.
std::map<FontKey, TextLayouts::Font>& fonts()
{
    static std::map<FontKey, TextLayouts::Font> cache;
    return cache;
}
std::mutex fontsMutex;

PangoFontDescription* describe(const CFontDesc& font)
{
    auto* d = pango_font_description_new();
    pango_font_description_set_family(d, font.getName().empty() ? "Arial" : font.getName().data());
    pango_font_description_set_absolute_size(d, font.getSize() * PANGO_SCALE);
    pango_font_description_set_weight(d, (font.getStyle() & kBoldFace) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(d, (font.getStyle() & kItalicFace) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return d;
}

} // namespace

TextLayouts& TextLayouts::forThisThread() { return moduleObjectForThisThread<TextLayouts>(); }

GObjectRef<PangoContext> TextLayouts::createContext(cairo_t* cr)
{
    auto context = GObjectRef<PangoContext>::adopt(pango_cairo_create_context(cr));
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context.get(), options);
    cairo_font_options_destroy(options);
    // Glyphs advance by their fractional widths, as on macOS; pango would round them.
    pango_context_set_round_glyph_positions(context.get(), FALSE);
    return context;
}

GObjectRef<PangoLayout> TextLayouts::createLayout(PangoContext* context, const Font& font, std::string_view text)
{
    auto layout = GObjectRef<PangoLayout>::adopt(pango_layout_new(context));
    pango_layout_set_font_description(layout.get(), font.description);
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    return layout;
}

const TextLayouts::Font& TextLayouts::font(cairo_t* cr, const CFontDesc& desc)
{
    FontKey key{desc.getName().getString(), desc.getSize(), desc.getStyle()};
    std::lock_guard<std::mutex> lock(fontsMutex);
    auto it = fonts().find(key);
    if (it != fonts().end())
        return it->second;
    Font font;
    font.description = describe(desc);
    // Measured without the drawing's transform, so the metrics are the font's own.
    cairo_save(cr);
    cairo_identity_matrix(cr);
    GObjectRef<PangoContext> context = createContext(cr);
    cairo_restore(cr);
    GObjectRef<PangoLayout> layout = createLayout(context.get(), font, "H");
    PangoRectangle ink;
    pango_layout_get_pixel_extents(layout.get(), &ink, nullptr);
    font.capHeight = pango_layout_get_baseline(layout.get()) / double(PANGO_SCALE) - ink.y;
    return fonts().emplace(key, font).first->second;
}

void TextLayouts::useContextOf(cairo_t* cr)
{
    // Layouts hold on to the font map their context was made with; a new default map
    // (fonts reconfigured) would otherwise never be seen.
    if (shared && pango_context_get_font_map(shared.get()) != pango_cairo_font_map_get_default())
        clear();
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const Scale scale{m.xx, m.yx, m.xy, m.yy};
    cairo_surface_get_font_options(cairo_get_target(cr), scratchOptions.get());
    if (!shared) {
        shared = createContext(cr);
    } else if (scale != sharedScale || !cairo_font_options_equal(scratchOptions.get(), targetOptions.get())) {
        // pango_cairo_update_context tells pango its context changed even when nothing
        // did, and every layout would be shaped again; so it is called only when what it
        // reads from cairo (the matrix without its translation, the target's font
        // options) is not what the context was last given.
        pango_cairo_update_context(cr, shared.get());
    }
    sharedScale = scale;
    std::swap(scratchOptions, targetOptions);
}

GObjectRef<PangoLayout> TextLayouts::layout(cairo_t* cr, const CFontDesc& desc, std::string_view text)
{
    const Font& f = font(cr, desc);
    if (!enabled) {
        GObjectRef<PangoContext> context = createContext(cr);
        return createLayout(context.get(), f, text);
    }
    useContextOf(cr);
    Key key{&f, std::string(text)};
    auto found = index.find(key);
    if (found != index.end()) {
        ++tally.hits;
        entries.splice(entries.begin(), entries, found->second);
        return found->second->layout;
    }
    ++tally.misses;
    if (entries.size() >= capacity) {
        index.erase(entries.back().key);
        entries.pop_back();
    }
    entries.push_front(Entry{key, createLayout(shared.get(), f, text)});
    index.emplace(std::move(key), entries.begin());
    return entries.front().layout;
}

void TextLayouts::setEnabled(bool on)
{
    enabled = on;
    if (!on)
        clear();
}

TextLayouts::TextLayouts() : targetOptions(cairo_font_options_create()), scratchOptions(cairo_font_options_create()) { }

void TextLayouts::clear()
{
    index.clear();
    entries.clear();
    shared = {};
}

} // namespace VSTGUI
