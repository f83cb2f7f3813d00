#pragma once

#include "vstgui/lib/cfont.h"

#include <glib-object.h>
#include <pango/pangocairo.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace VSTGUI {

// A reference to a pango object, released when it goes.
template <class T>
class GObjectRef
{
public:
    GObjectRef() = default;
    // Takes over a reference the caller owns.
    static GObjectRef adopt(T* object)
    {
        GObjectRef r;
        r.object = object;
        return r;
    }
    GObjectRef(const GObjectRef& other) : object(other.object)
    {
        if (object)
            g_object_ref(object);
    }
    GObjectRef(GObjectRef&& other) noexcept : object(other.object) { other.object = nullptr; }
    GObjectRef& operator=(GObjectRef other) noexcept
    {
        std::swap(object, other.object);
        return *this;
    }
    ~GObjectRef()
    {
        if (object)
            g_object_unref(object);
    }
    T* get() const { return object; }
    explicit operator bool() const { return object != nullptr; }

private:
    T* object{nullptr};
};

// Pango layouts of the texts an editor draws, kept between frames so that a text
// drawn before is not shaped again: an editor redraws the same few dozen texts on
// every 33 ms tick, and shaping costs far more than drawing the glyphs.
//
// A text's layout depends on its font and on the pango context, not on where or in
// which colour it is drawn, so one layout serves every rectangle, alignment, clip
// and colour. Layouts share one pango context per thread (pango's default font map
// is per thread), brought up to date from the cairo context whenever the transform's
// scale or the target's font options differ from what it was given last; pango then
// lays every layout out again the next time it is used, as it does when the font
// map's fonts change, so a layout from the cache always gives what a fresh one would.
// A new default font map drops them all.
class TextLayouts
{
public:
    static constexpr std::size_t capacity = 256;

    struct Font {
        PangoFontDescription* description{nullptr};
        // From the baseline to the top of a capital H, in view points.
        double capHeight{0.};
    };

    struct Counts {
        std::uint64_t hits{0};
        std::uint64_t misses{0};
    };

    static TextLayouts& forThisThread();

    TextLayouts();
    ~TextLayouts() = default;
    TextLayouts(const TextLayouts&) = delete;
    TextLayouts& operator=(const TextLayouts&) = delete;

    // The font's pango description and metrics, resolved once per name, size and style.
    static const Font& font(cairo_t* cr, const CFontDesc& desc);

    // The text laid out in the font for cr's current matrix and target: taken from the
    // cache, or shaped and kept (the least recently used layout makes room).
    GObjectRef<PangoLayout> layout(cairo_t* cr, const CFontDesc& desc, std::string_view text);

    // The pango context a layout from layout() was made for; pango_cairo_show_layout
    // needs no more than the layout, this is for inspection.
    PangoContext* context() const { return shared.get(); }

    // Without the cache every text is laid out afresh on a context of its own, as if
    // drawn for the first time: the reference the cache's pixels must equal.
    void setEnabled(bool on);
    void clear();
    std::size_t size() const { return entries.size(); }
    Counts counts() const { return tally; }

private:
    struct Key {
        const Font* font;
        std::string text;
        bool operator==(const Key& other) const { return font == other.font && text == other.text; }
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const
        {
            return std::hash<std::string>()(key.text) ^ (std::hash<const void*>()(key.font) * 31);
        }
    };
    using Scale = std::array<double, 4>;
    struct FontOptionsDeleter {
        void operator()(cairo_font_options_t* options) const { cairo_font_options_destroy(options); }
    };
    using FontOptions = std::unique_ptr<cairo_font_options_t, FontOptionsDeleter>;

    struct Entry {
        Key key;
        GObjectRef<PangoLayout> layout;
    };

    static GObjectRef<PangoContext> createContext(cairo_t* cr);
    static GObjectRef<PangoLayout> createLayout(PangoContext* context, const Font& font, std::string_view text);
    void useContextOf(cairo_t* cr);

    bool enabled{true};
    GObjectRef<PangoContext> shared;
    // What the shared context was last updated from.
    Scale sharedScale{};
    FontOptions targetOptions;
    FontOptions scratchOptions;
    // Most recently used first.
    std::list<Entry> entries;
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index;
    Counts tally;
};

} // namespace VSTGUI
