#pragma once
// Checks the editor tests share: colours at pixels, handle positions, the edits
// the host received, knob arcs, and the built bundle opening its editor.
#include "editor_fixture.h"

#include <array>
#include <string>
#include <vector>

namespace editor_test {

namespace colours {
using VSTGUI::CColor;
inline constexpr CColor panel(22, 28, 35);
inline constexpr CColor text(222, 229, 236);
inline constexpr CColor grid(47, 58, 69);
inline constexpr CColor muted(145, 160, 174);
inline constexpr CColor green(111, 211, 179);
inline constexpr CColor plotBack(9, 13, 18);
inline constexpr CColor blue(84, 152, 248);
inline constexpr CColor yellow(247, 182, 90);
inline constexpr CColor purple(158, 130, 240);
inline constexpr CColor inputBar(112, 147, 170);
} // namespace colours

struct Probe {
    double x, y;
    VSTGUI::CColor colour;
    const char* what;
    int tolerance = 0; // per channel, for colours blended with an alpha
};

void expectPixels(const EditorFixture& e, const std::vector<Probe>& probes);
// A pixel that is none of these colours: something drawn over them.
void expectNotPixel(const EditorFixture& e, double x, double y, const VSTGUI::CColor& colour, const char* what);
// colour drawn with alpha over background.
VSTGUI::CColor blend(const VSTGUI::CColor& background, const VSTGUI::CColor& colour, int alpha);
// The arc of knob j at its value in its colour, the ring beyond it in grid.
void expectKnobArcs(const EditorFixture& e, const std::array<double, 6>& values,
                    const std::array<VSTGUI::CColor, 6>& arcColours);

void expectNear(const VSTGUI::CPoint& actual, const VSTGUI::CPoint& expected, double tolerance = 1e-9);
// The same kinds and ids in order, performed values within 1e-12.
void expectEdits(const std::vector<Edit>& actual, const std::vector<Edit>& expected);

// A drag pressed at press and moved to moved with the left button edits id; a move with
// no button held then ends the gesture once and changes nothing, and later moves (with
// or without the button) and the release belong to no gesture.
void expectMoveWithoutButtonEndsDrag(EditorFixture& e, VSTGUI::CPoint press, VSTGUI::CPoint moved,
                                     Steinberg::Vst::ParamID id);

// The built bundle's controller makes an editor of 1000 x 650 that opens from the
// description the bundle carries, and only for the name "editor".
void expectBundleEditorOpens(const std::string& bundleName);

} // namespace editor_test
