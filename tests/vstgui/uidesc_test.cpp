/*
 * Tests the plug-in editor and its JSON view descriptions without opening a window on a display.
 * The usual path is a description written to a file, an editor built on it and attached to the
 * offscreen platform, a delegate asked for the custom view during that call, then removed() and
 * release(). The delegates note what they were asked, and the tests read those notes while the
 * editor object still lives, because removed() closes the view but not the editor. Other tests
 * parse descriptions straight from strings, and the last two check how a resource folder is
 * derived from a module's path.
 */
#include "test_views.h"
#include "textlayouts.h"

#include "vstgui/plugin-bindings/vst3editor.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace VSTGUI;
using namespace vstgui_test;

namespace {

// The template "view" holds one child that has both a class and a custom-view-name. An editor's
// delegate is asked for the child by that name, while a description used without an editor builds
// it as a plain CView, so one text serves both kinds of test.
const char* jsonDescription = R"({
	"vstgui-ui-description": {
		"version": "1",
		"templates": {
			"view": {
				"attributes": {
					"class": "CViewContainer",
					"size": "1000, 650",
					"background-color": "~ BlackCColor",
					"transparent": "false"
				},
				"children": {
					"CView": {
						"attributes": {
							"class": "CView",
							"custom-view-name": "ReverbGraph",
							"origin": "0, 0",
							"size": "1000, 650",
							"transparent": "true"
						}
					}
				}
			}
		},
		"colors": { "panel": "#161c23ff" }
	}
})";

std::string writeTemp(const std::string& name, const std::string& text)
{
    // Tests pass differing names so that one test's description does not overwrite another's.
    std::string path = artefactPath(name);
    // The stream is a temporary, so it is flushed and closed at the end of this statement. The
    // file is therefore complete before the path is returned and an editor reads it.
    std::ofstream(path) << text;
    return path;
}

// Stands in for a graph view: it records its lifecycle.
class CustomView : public CViewContainer
{
public:
    // The parameter hides the member of the same name in the initialiser list, and the member
    // receives the pointer. The counter belongs to the editor, so it can still be read once the
    // view is gone.
    explicit CustomView(int* removedCount) : CViewContainer(CRect(0, 0, 1000, 650)), removedCount(removedCount)
    {
        setTransparency(true);
    }
    bool removed(CView* parent) override
    {
        // Counts before handing on to the base class, which does the container's own part of the
        // removal.
        ++*removedCount;
        return CViewContainer::removed(parent);
    }
    int* removedCount;
};

// The editor shape the plug-ins use: its own delegate.
class Editor : public VST3Editor, public VST3EditorDelegate
{
public:
    Editor(Steinberg::Vst::EditController* controller, const std::string& file)
        : VST3Editor(controller, "view", file.c_str())
    {
        // Without this the editor would not ask this object for its custom views or tell it about
        // opening and closing.
        delegate = this;
    }
    CView* createCustomView(UTF8StringPtr name, const UIAttributes& attributes, const IUIDescription*,
                            VST3Editor* editor) override
    {
        names.push_back(name);
        // These checks run inside attached(), so a mismatch is reported against whichever test
        // opened the editor. They tie the class to descriptions whose custom view is 1000 by 650.
        EXPECT_EQ(editor, this);
        CPoint size;
        EXPECT_TRUE(attributes.getPointAttribute("size", size));
        EXPECT_EQ(size, CPoint(1000, 650));
        // Compares the text, not the pointers. Any other name gets no view from this delegate.
        if (std::string(name) != "ReverbGraph")
            return nullptr;
        last = new CustomView(&removedCount);
        return last;
    }
    void didOpen(VST3Editor*) override { ++opened; }
    void willClose(VST3Editor*) override { ++closed; }

    std::vector<std::string> names;
    // A plain pointer that keeps nothing alive: read it between attached() and removed(), not
    // afterwards.
    CustomView* last{nullptr};
    int removedCount{0};
    int opened{0};
    int closed{0};
};

// Holds one reference to the controller for the length of a test. Each test releases its editors
// in its own body, so they let go before the destructor gives up the controller.
struct EditorFixture : ::testing::Test {
    EditorFixture() : controller(new Steinberg::Vst::EditController()) { }
    ~EditorFixture() override { controller->release(); }
    Steinberg::Vst::EditController* controller;
};

} // namespace

TEST_F(EditorFixture, TemplateSizeIsTheViewSizeBeforeOpening)
{
    auto* editor = new Editor(controller, writeTemp("size.json", jsonDescription));
    Steinberg::ViewRect rect;
    EXPECT_EQ(editor->getSize(&rect), Steinberg::kResultTrue);
    EXPECT_EQ(rect.getWidth(), 1000);
    EXPECT_EQ(rect.getHeight(), 650);
    // The size came from the template alone: the delegate has not been asked for a view yet.
    EXPECT_TRUE(editor->names.empty());
    editor->release();
}

TEST_F(EditorFixture, OpeningCreatesTheCustomViewThroughTheDelegate)
{
    auto* editor = new Editor(controller, writeTemp("open.json", jsonDescription));
    // An assertion that stops the test, because the lines below dereference the view and the frame
    // that only a successful open provides.
    ASSERT_EQ(editor->attached(nullptr, kPlatformTypeOffscreen), Steinberg::kResultTrue);
    ASSERT_EQ(editor->names.size(), 1u);
    EXPECT_EQ(editor->names[0], "ReverbGraph");
    EXPECT_EQ(editor->opened, 1);
    ASSERT_NE(editor->last, nullptr);
    EXPECT_TRUE(editor->last->isAttached());
    EXPECT_EQ(editor->last->getViewSize(), CRect(0, 0, 1000, 650));
    CFrame* frame = editor->getFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(editor->last->getFrame(), frame);
    // The offscreen window takes its size from the template, as the frame does, so both must agree
    // on 1000 by 650.
    auto* window = OffscreenWindow::of(frame);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getWidth(), 1000);
    EXPECT_EQ(window->getHeight(), 650);

    // Closing must take the view out once, tell the delegate once and drop the frame. The editor
    // is still referenced here, so its counters remain readable.
    EXPECT_EQ(editor->removed(), Steinberg::kResultOk);
    EXPECT_EQ(editor->removedCount, 1);
    EXPECT_EQ(editor->closed, 1);
    EXPECT_EQ(editor->getFrame(), nullptr);

    // Opened again, the editor makes a new view.
    ASSERT_EQ(editor->attached(nullptr, kPlatformTypeOffscreen), Steinberg::kResultTrue);
    // The names are not cleared on closing, so a second entry means the delegate was asked again
    // instead of the old view being reused.
    EXPECT_EQ(editor->names.size(), 2u);
    editor->removed();
    editor->release();
}

// The text layouts the editors' thread keeps outlive a view, not the module's last
// open editor.
TEST_F(EditorFixture, TheLastEditorToCloseLetsGoOfTheTextLayouts)
{
    // Two editors are needed to tell "an editor closed" from "the last editor closed".
    auto* first = new Editor(controller, writeTemp("first.json", jsonDescription));
    auto* second = new Editor(controller, writeTemp("second.json", jsonDescription));
    ASSERT_EQ(first->attached(nullptr, kPlatformTypeOffscreen), Steinberg::kResultTrue);
    ASSERT_EQ(second->attached(nullptr, kPlatformTypeOffscreen), Steinberg::kResultTrue);
    // The small surface exists to provide a cairo context for the layout call; nothing drawn on it
    // is looked at.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
    cairo_t* cr = cairo_create(surface);
    TextLayouts& layouts = TextLayouts::forThisThread();
    // Puts at least one entry in this thread's store, so that the later fall to zero means
    // something.
    layouts.layout(cr, *kNormalFont, "IN -120.0 / OUT -120.0");
    EXPECT_GT(layouts.size(), 0u);
    first->removed();
    EXPECT_GT(layouts.size(), 0u) << "let go while an editor is open";
    // No editor is open after this call, so the store must be empty, although the thread and the
    // cairo context both live on.
    second->removed();
    EXPECT_EQ(layouts.size(), 0u);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    first->release();
    second->release();
}

TEST(EditorDescription, AMissingTemplateOrFileFailsTheOpen)
{
    auto* controller = new Steinberg::Vst::EditController();
    // This file parses, but its template is called "main" while the editor asks for "view", so the
    // failure comes from the lookup and not from the parser.
    std::string noTemplate = writeTemp("other-template.uidesc", R"({"vstgui-ui-description": {"templates": {
		"main": {"attributes": {"class": "CViewContainer", "size": "10, 10"}}}}})");
    auto* editor = new Editor(controller, noTemplate);
    EXPECT_EQ(editor->attached(nullptr, kPlatformTypeOffscreen), Steinberg::kResultFalse);
    EXPECT_EQ(editor->getFrame(), nullptr);
    editor->release();

    auto* missing = new Editor(controller, artefactPath("no-such-file.uidesc"));
    // The rectangle starts out empty, and a description that could not be loaded must leave its
    // width at 0. The result of getSize is not checked, only what it leaves behind.
    Steinberg::ViewRect rect;
    missing->getSize(&rect);
    EXPECT_EQ(rect.getWidth(), 0);
    EXPECT_EQ(missing->getUIDescription(), nullptr);
    EXPECT_EQ(missing->attached(nullptr, kPlatformTypeOffscreen), Steinberg::kResultFalse);
    missing->release();
    controller->release();
}

TEST(EditorDescription, ParseErrorsSayWhereAndWhy)
{
    // The array opened by "[" is closed by "}", which breaks the JSON. The error must carry both
    // the file name and the place in the text.
    UIDescription json(writeTemp("broken.json.uidesc", "{\"vstgui-ui-description\": {\"templates\": [}").c_str());
    EXPECT_FALSE(json.parse());
    EXPECT_NE(json.getError().find("broken.json.uidesc"), std::string::npos) << json.getError();
    EXPECT_NE(json.getError().find("JSON error at offset"), std::string::npos) << json.getError();

    // Descriptions are JSON only: XML is refused as what it is not.
    UIDescription xml("");
    // "<" cannot begin a JSON value, so the parser stops at the very first character, offset 0.
    EXPECT_FALSE(xml.parseText("<vstgui-ui-description version=\"1\"/>"));
    EXPECT_NE(xml.getError().find("JSON error at offset 0"), std::string::npos) << xml.getError();

    // All four are valid JSON of the wrong shape: an object without the key, the key holding an
    // array, an array as root and a number as root. Each gets a fresh description, so an error
    // left by the previous text cannot satisfy the check.
    for (const char* wrongRoot : {R"({"html": {}})", R"({"vstgui-ui-description": []})", "[]", "1"}) {
        UIDescription d("");
        EXPECT_FALSE(d.parseText(wrongRoot)) << wrongRoot;
        EXPECT_NE(d.getError().find("no \"vstgui-ui-description\" object"), std::string::npos) << d.getError();
    }

    UIDescription noClass("");
    // Parsing does not check class names. An unknown class shows up only when the view is created,
    // and the error then names it.
    ASSERT_TRUE(noClass.parseText(R"({"vstgui-ui-description": {"templates": {"view": {
		"attributes": {"class": "CSlider"}}}}})"));
    EXPECT_EQ(noClass.createView("view", nullptr), nullptr);
    EXPECT_NE(noClass.getError().find("CSlider"), std::string::npos);
}

TEST(EditorDescription, PlainViewsAreBuiltFromTheirClassAndPlacement)
{
    UIDescription d("");
    ASSERT_TRUE(d.parseText(jsonDescription));
    // With no editor there is no delegate to answer for the custom view name, so the child falls
    // back to its class.
    CView* view = d.createView("view", nullptr);
    ASSERT_NE(view, nullptr);
    auto* container = view->asViewContainer();
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->getViewSize(), CRect(0, 0, 1000, 650));
    EXPECT_EQ(container->getBackgroundColor(), kBlackCColor);
    ASSERT_EQ(container->getNbViews(), 1u);
    EXPECT_EQ(container->getView(0)->getViewSize(), CRect(0, 0, 1000, 650));
    // The caller owns the view that createView returned. The container pointer is the same object
    // seen through another type and needs no release of its own.
    view->forget();
}

TEST(EditorDescription, ControllerThatIsADelegateIsUsed)
{
    // The controller itself implements the delegate interface. The editor below is a plain
    // VST3Editor with no delegate set, so it has to discover the interface on its controller.
    struct DelegatingController : Steinberg::Vst::EditController, VST3EditorDelegate {
        CView* createCustomView(UTF8StringPtr name, const UIAttributes&, const IUIDescription*, VST3Editor*) override
        {
            // Copies the name into a string, so the check after the open does not depend on the
            // description's memory.
            asked = name;
            return new RecordingView(CRect(0, 0, 1000, 650));
        }
        std::string asked;
    };
    auto* controller = new DelegatingController();
    auto* editor = new VST3Editor(controller, "view", writeTemp("delegating.uidesc", jsonDescription).c_str());
    ASSERT_EQ(editor->attached(nullptr, kPlatformTypeOffscreen), Steinberg::kResultTrue);
    EXPECT_EQ(controller->asked, "ReverbGraph");
    editor->removed();
    editor->release();
    controller->release();
}

TEST(EditorDescription, AttributeValues)
{
    UIAttributes a;
    // A point needs exactly two numbers, and the space after the comma is optional. Thus "3,4"
    // gives (3, 4), while "3" and "1, 2, 3" are refused.
    a.setAttribute("size", "1000, 650");
    a.setAttribute("tight", "3,4");
    a.setAttribute("short", "3");
    a.setAttribute("long", "1, 2, 3");
    a.setAttribute("rect", "1, 2, 3.5, 4");
    a.setAttribute("yes", "true");
    // Booleans are matched with their case, so "True" is refused rather than read as true or
    // false.
    a.setAttribute("maybe", "True");
    a.setAttribute("int", "-12");
    CPoint p;
    CRect r;
    bool b;
    int32_t i;
    EXPECT_TRUE(a.getPointAttribute("size", p));
    EXPECT_EQ(p, CPoint(1000, 650));
    EXPECT_TRUE(a.getPointAttribute("tight", p));
    EXPECT_EQ(p, CPoint(3, 4));
    EXPECT_FALSE(a.getPointAttribute("short", p));
    EXPECT_FALSE(a.getPointAttribute("long", p));
    EXPECT_FALSE(a.getPointAttribute("absent", p));
    EXPECT_TRUE(a.getRectAttribute("rect", r));
    EXPECT_EQ(r, CRect(1, 2, 3.5, 4));
    EXPECT_TRUE(a.getBooleanAttribute("yes", b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(a.getBooleanAttribute("maybe", b));
    EXPECT_TRUE(a.getIntegerAttribute("int", i));
    EXPECT_EQ(i, -12);
    // "1000, 650" begins with a number, but the rest makes it no integer; the leading 1000 must
    // not be accepted.
    EXPECT_FALSE(a.getIntegerAttribute("size", i));

    UIDescription d("");
    CColor c;
    // Pairs of hex digits give red, green, blue and an optional alpha: 10, 20, 30 are 16, 32, 48.
    // Without a fourth pair alpha is 255; with 40 it is 64.
    EXPECT_TRUE(d.getColor("#102030", c));
    EXPECT_EQ(c, MakeCColor(16, 32, 48, 255));
    EXPECT_TRUE(d.getColor("#10203040", c));
    EXPECT_EQ(c, MakeCColor(16, 32, 48, 64));
    EXPECT_TRUE(d.getColor("~ TransparentCColor", c));
    EXPECT_EQ(c.alpha, 0);
    // Two digits are too few for a colour, and "zz" in the next case has the right length but is
    // not hexadecimal.
    EXPECT_FALSE(d.getColor("#12", c));
    EXPECT_FALSE(d.getColor("#zz2030", c));
    // "~ " marks a built-in name and yields the shared font object itself. A name without it,
    // which this description does not define, yields null.
    EXPECT_EQ(d.getFont("~ NormalFontSmall"), kNormalFontSmall);
    EXPECT_EQ(d.getFont("Helvetica"), nullptr);
}

TEST(EditorKeys, HostKeysReachTheFocusedTextEdit)
{
    struct BoxEditor : VST3Editor, VST3EditorDelegate {
        BoxEditor(Steinberg::Vst::EditController* c, const std::string& file) : VST3Editor(c, "view", file.c_str())
        {
            delegate = this;
        }
        CView* createCustomView(UTF8StringPtr, const UIAttributes&, const IUIDescription*, VST3Editor*) override
        {
            auto* graph = new CViewContainer(CRect(0, 0, 1000, 650));
            // The box covers x 53 to 167 and y 577 to 606, so the press at (60, 590) below lands
            // in it. It starts with "0.0", which the typed text must replace.
            box = new CTextEdit(CRect(53, 577, 167, 606), nullptr, 0, "0.0");
            graph->addView(box);
            return graph;
        }
        CTextEdit* box{nullptr};
    };
    auto* controller = new Steinberg::Vst::EditController();
    auto* editor = new BoxEditor(controller, writeTemp("keys.uidesc", jsonDescription));
    ASSERT_EQ(editor->attached(nullptr, kPlatformTypeOffscreen), Steinberg::kResultTrue);
    EXPECT_EQ(editor->onKeyDown(u'5', 0, 0), Steinberg::kResultFalse); // nothing has the focus
    OffscreenWindow::of(editor->getFrame())->mouseDown(CPoint(60, 590));
    EXPECT_EQ(editor->onKeyDown(u'5', 0, 0), Steinberg::kResultTrue);
    // Return arrives as a virtual key code with no character. It commits the edit, after which the
    // control's text is "5" and not "0.05" or "0.0".
    EXPECT_EQ(editor->onKeyDown(0, static_cast<Steinberg::int16>(VirtualKey::Return), 0), Steinberg::kResultTrue);
    EXPECT_STREQ(editor->box->getText().data(), "5");
    editor->removed();
    editor->release();
    controller->release();
}

TEST(EditorPlatform, OnlyX11EmbeddingAndOffscreenAreSupported)
{
    auto* controller = new Steinberg::Vst::EditController();
    auto* editor = new VST3Editor(controller, "view", writeTemp("platforms.uidesc", jsonDescription).c_str());
    EXPECT_EQ(editor->isPlatformTypeSupported("X11EmbedWindowID"), Steinberg::kResultTrue);
    EXPECT_EQ(editor->isPlatformTypeSupported(kPlatformTypeOffscreen), Steinberg::kResultTrue);
    EXPECT_EQ(editor->isPlatformTypeSupported("HWND"), Steinberg::kResultFalse);
    EXPECT_EQ(editor->isPlatformTypeSupported("NSView"), Steinberg::kResultFalse);
    EXPECT_EQ(editor->attached(nullptr, "HWND"), Steinberg::kResultFalse);
    // A window needs the host's run loop, which comes through the plug-in frame.
    EXPECT_EQ(editor->attached(reinterpret_cast<void*>(0x1234), "X11EmbedWindowID"), Steinberg::kResultFalse);
    // Neither refused attach may leave a half-built frame behind.
    EXPECT_EQ(editor->getFrame(), nullptr);
    editor->release();
    controller->release();
}

TEST(BundleResources, FoundFromTheModulePath)
{
    // Dropping the file name and the architecture folder leaves ".../Contents", whose sibling
    // folder name "Resources" is then appended below it. The other paths have no such folder two
    // levels up and give an empty string.
    EXPECT_EQ(bundleResourcesPathOf("/Library/VST3/VL Vocal Reverb.vst3/Contents/x86_64-linux/VL Vocal Reverb.so"),
              "/Library/VST3/VL Vocal Reverb.vst3/Contents/Resources");
    EXPECT_EQ(bundleResourcesPathOf("/usr/lib/x86_64-linux-gnu/libfoo.so"), "");
    EXPECT_EQ(bundleResourcesPathOf("plugin.so"), "");
    EXPECT_EQ(bundleResourcesPathOf(""), "");
}

TEST(BundleResources, InitFindsTheLoadedModulesBundle)
{
    void* module = dlopen(FAKE_BUNDLE_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    using InitFunction = const char* (*)(void*);
    auto initialise = reinterpret_cast<InitFunction>(dlsym(module, "initAndGetResources"));
    ASSERT_NE(initialise, nullptr);
    // Copied into a string before dlclose, since the returned pointer may refer to memory that
    // goes away with the module.
    std::string resources = initialise(module);
    // canonical() resolves links and relative parts, so the comparison is between real paths. The
    // two parent steps go from the file to its architecture folder and then to Contents.
    auto expected = std::filesystem::canonical(FAKE_BUNDLE_MODULE).parent_path().parent_path() / "Resources";
    EXPECT_EQ(resources, expected.string());
    dlclose(module);
    // This test program is no bundle.
    VSTGUI::init(nullptr);
    // The answer now belongs to the running program, whose path has no bundle around it, so it is
    // empty.
    EXPECT_EQ(getBundleResourcesPath(), "");
}
