/*
 * Turns a JSON description of editor views into live views. Parsing reads the file, checks the
 * root object and copies each template into a tree of nodes that holds names, text attributes and
 * children, so the JSON document can be dropped afterwards. Creating a view finds a template by
 * name and walks its tree from parent to children, letting the controller supply custom views and
 * have the last word on each one. Attributes stay text until a getter converts them and reports
 * whether the text was valid. A failed parse or view creation leaves its reason in the shared
 * error string, and parsing has to come first because it fills the templates.
 */
#include "vstgui/uidescription/uidescription.h"

#include "vstgui/lib/cviewcontainer.h"
#include "vstgui/lib/vstguiinit.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace VSTGUI {

// One view of a template. A node owns its children, so dropping a template frees its whole tree,
// and the order of the vector is the order in which the child views are added.
struct UIDescription::Node {
    std::string name;
    UIAttributes attributes;
    std::vector<std::unique_ptr<Node>> children;
};

namespace {

constexpr const char* rootName = "vstgui-ui-description";

// Reads count numbers separated by commas and spaces (locale-independent).
bool parseNumbers(const std::string& text, double* out, int count)
{
    // The whole text has to be used up. With count 2, "10, 20" gives 10 and 20; "10" fails because
    // no second number is found, and "10,20,30" fails because the scan stops at the second comma,
    // short of the end.
    const char* p = text.data();
    const char* end = p + text.size();
    for (int i = 0; i < count; ++i) {
        while (p < end && (*p == ' ' || *p == ',' || *p == '\t'))
            ++p;
        // from_chars skips no white space itself, hence the loop before it, and it leaves next at
        // the first character after the number, where the following round goes on.
        auto [next, ec] = std::from_chars(p, end, out[i]);
        if (ec != std::errc() || next == p)
            return false;
        p = next;
    }
    // Commas are not skipped here, so a trailing comma makes the text invalid.
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    return p == end;
}

std::string jsonText(const rapidjson::Value& v)
{
    // The length is passed along so that a string with a NUL character inside is kept whole.
    if (v.IsString())
        return std::string(v.GetString(), v.GetStringLength());
    // These are the two words getBooleanAttribute() accepts, so a JSON true and the string "true"
    // mean the same.
    if (v.IsBool())
        return v.GetBool() ? "true" : "false";
    // Tested before the general number case, which integers would match too; this way they keep
    // all their digits and stay readable by getIntegerAttribute().
    if (v.IsInt64())
        return std::to_string(v.GetInt64());
    if (v.IsNumber()) {
        std::ostringstream s;
        s << v.GetDouble();
        return s.str();
    }
    // Null, arrays and objects end up as empty text.
    return {};
}

// Fills node from a JSON object and recurses into its children. Attributes or children that are
// absent or not objects are skipped, but a child that is not an object itself fails the whole
// read. The node may then be half filled, and parseText() throws it away.
bool readJsonNode(const rapidjson::Value& value, UIDescription::Node& node, std::string& error)
{
    if (!value.IsObject()) {
        error = "view \"" + node.name + "\" is not an object";
        return false;
    }
    if (auto it = value.FindMember("attributes"); it != value.MemberEnd() && it->value.IsObject()) {
        for (auto& a : it->value.GetObject())
            node.attributes.setAttribute(a.name.GetString(), jsonText(a.value));
    }
    if (auto it = value.FindMember("children"); it != value.MemberEnd() && it->value.IsObject()) {
        for (auto& c : it->value.GetObject()) {
            auto child = std::make_unique<UIDescription::Node>();
            // Named before the recursion, because the error message quotes the name.
            child->name = c.name.GetString();
            if (!readJsonNode(c.value, *child, error))
                return false;
            node.children.push_back(std::move(child));
        }
    }
    return true;
}

// An empty result can also mean an empty file, so the caller has to look at error to tell a
// failure.
std::string readFile(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open the file";
        return {};
    }
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct NamedColor {
    const char* name;
    CColor color;
};

constexpr NamedColor namedColors[] = {
    {"~ BlackCColor", kBlackCColor},     {"~ WhiteCColor", kWhiteCColor},
    {"~ GreyCColor", kGreyCColor},       {"~ RedCColor", kRedCColor},
    {"~ GreenCColor", kGreenCColor},     {"~ BlueCColor", kBlueCColor},
    {"~ YellowCColor", kYellowCColor},   {"~ CyanCColor", kCyanCColor},
    {"~ MagentaCColor", kMagentaCColor}, {"~ TransparentCColor", kTransparentCColor},
};

// Moves and sizes a view by its attributes. Whichever of the two is missing keeps the view's
// present value, and with neither the view is left alone, so a custom view can keep the size its
// controller gave it.
void applyPlacement(CView* view, const UIAttributes& attributes)
{
    CPoint origin, size;
    bool hasOrigin = attributes.getPointAttribute("origin", origin);
    bool hasSize = attributes.getPointAttribute("size", size);
    if (!hasOrigin && !hasSize)
        return;
    CRect r = view->getViewSize();
    if (hasOrigin)
        r.moveTo(origin);
    if (hasSize)
        r.setSize(size);
    view->setViewSize(r, false);
}

} // namespace

const std::string* UIAttributes::getAttributeValue(const std::string& name) const
{
    auto it = values.find(name);
    return it == values.end() ? nullptr : &it->second;
}

bool UIAttributes::getPointAttribute(const std::string& name, CPoint& p) const
{
    // The numbers go to a local array first, so p keeps its value when the text is missing or
    // malformed. getRectAttribute() does the same.
    const std::string* v = getAttributeValue(name);
    double n[2];
    if (!v || !parseNumbers(*v, n, 2))
        return false;
    p = CPoint(n[0], n[1]);
    return true;
}

bool UIAttributes::getRectAttribute(const std::string& name, CRect& r) const
{
    const std::string* v = getAttributeValue(name);
    double n[4];
    if (!v || !parseNumbers(*v, n, 4))
        return false;
    r = CRect(n[0], n[1], n[2], n[3]);
    return true;
}

bool UIAttributes::getBooleanAttribute(const std::string& name, bool& b) const
{
    const std::string* v = getAttributeValue(name);
    // The match is exact: "True", "1" or a padded "true " is refused and b stays as it was.
    if (!v || (*v != "true" && *v != "false"))
        return false;
    b = *v == "true";
    return true;
}

bool UIAttributes::getDoubleAttribute(const std::string& name, double& d) const
{
    const std::string* v = getAttributeValue(name);
    return v && parseNumbers(*v, &d, 1);
}

bool UIAttributes::getIntegerAttribute(const std::string& name, int32_t& i) const
{
    const std::string* v = getAttributeValue(name);
    if (!v)
        return false;
    // The number must span the whole text: "12" is accepted, while "12.5", "12px" and " 12" are
    // not.
    auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), i);
    return ec == std::errc() && end == v->data() + v->size();
}

UIDescription::UIDescription(UTF8StringPtr fileName)
{
    // An absolute name is used as given; "a.json" with resources in "/b" becomes "/b/a.json". A
    // null name counts as empty.
    std::string name = fileName ? fileName : "";
    if (!name.empty() && name.front() != '/' && !getBundleResourcesPath().empty())
        filePath = getBundleResourcesPath() + "/" + name;
    else
        filePath = name;
}

UIDescription::~UIDescription() noexcept = default;

bool UIDescription::parse()
{
    // A path that is still relative here found no resources folder to be joined to; it is refused
    // instead of being looked up in the process's working directory.
    if (filePath.empty() || filePath.front() != '/') {
        error = "\"" + filePath + "\": the plug-in bundle's Resources folder is unknown";
        return false;
    }
    std::string readError;
    std::string text = readFile(filePath, readError);
    if (!readError.empty()) {
        error = filePath + ": " + readError;
        return false;
    }
    if (!parseText(text)) {
        error = filePath + ": " + error;
        return false;
    }
    return true;
}

bool UIDescription::parseText(const std::string& text)
{
    // Starting over means that nothing of an earlier description survives, even if this text turns
    // out to be invalid. Pointers from getViewAttributes() end here.
    templates.clear();
    error.clear();
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        error = "the description is empty";
        return false;
    }
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    if (doc.HasParseError()) {
        error = std::string("JSON error at offset ") + std::to_string(doc.GetErrorOffset()) + ": " +
            rapidjson::GetParseError_En(doc.GetParseError());
        return false;
    }
    // The document's type is checked first because rapidjson allows member lookup on objects only.
    const rapidjson::Value* root = doc.IsObject() && doc.HasMember(rootName) ? &doc[rootName] : nullptr;
    if (!root || !root->IsObject()) {
        error = std::string("no \"") + rootName + "\" object";
        return false;
    }
    // A description without templates parses successfully; createView() then reports the missing
    // name.
    auto list = root->FindMember("templates");
    if (list != root->MemberEnd() && list->value.IsObject()) {
        for (auto& t : list->value.GetObject()) {
            auto node = std::make_unique<Node>();
            node->name = t.name.GetString();
            if (!readJsonNode(t.value, *node, error)) {
                // One bad template discards those already read, so a failed parse leaves no
                // partial set.
                templates.clear();
                return false;
            }
            // When a name occurs twice, the later template replaces the earlier one.
            templates[node->name] = std::move(node);
        }
    }
    return true;
}

const UIAttributes* UIDescription::getViewAttributes(UTF8StringPtr name) const
{
    // The result points into the stored template, so it lasts until the next parse or the end of
    // this description.
    auto it = templates.find(name ? name : "");
    return it == templates.end() ? nullptr : &it->second->attributes;
}

CFontRef UIDescription::getFont(UTF8StringPtr name) const
{
    // The table holds the addresses of the font variables, not their values, so a lookup returns
    // the font a variable refers to at the time of the call.
    static const std::pair<const char*, const CFontRef*> fonts[] = {
        {"~ SystemFont", &kSystemFont},
        {"~ NormalFontVeryBig", &kNormalFontVeryBig},
        {"~ NormalFontBig", &kNormalFontBig},
        {"~ NormalFont", &kNormalFont},
        {"~ NormalFontSmall", &kNormalFontSmall},
        {"~ NormalFontSmaller", &kNormalFontSmaller},
        {"~ NormalFontVerySmall", &kNormalFontVerySmall},
        {"~ SymbolFont", &kSymbolFont},
    };
    for (auto& f : fonts)
        if (name && std::strcmp(name, f.first) == 0)
            return *f.second;
    return nullptr;
}

bool UIDescription::getColor(UTF8StringPtr name, CColor& color) const
{
    if (!name)
        return false;
    for (auto& c : namedColors)
        if (std::strcmp(name, c.name) == 0) {
            color = c.color;
            return true;
        }
    // Anything that is not a known name must be # with 6 or 8 hex digits.
    size_t len = std::strlen(name);
    if (name[0] != '#' || (len != 7 && len != 9))
        return false;
    // Alpha starts opaque and is overwritten only by an eighth and ninth character: "#FF8000"
    // gives 255, 128, 0, 255 and "#FF800040" gives 255, 128, 0, 64.
    uint8_t parts[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < (len - 1) / 2; ++i) {
        auto [end, ec] = std::from_chars(name + 1 + 2 * i, name + 3 + 2 * i, parts[i], 16);
        // Both digits of a pair must be consumed; "#1G0000" stops after the 1 and is refused,
        // leaving color untouched.
        if (ec != std::errc() || end != name + 3 + 2 * i)
            return false;
    }
    color = CColor(parts[0], parts[1], parts[2], parts[3]);
    return true;
}

CView* UIDescription::createView(UTF8StringPtr templateName, IController* controller) const
{
    auto it = templates.find(templateName ? templateName : "");
    if (it == templates.end()) {
        error = "no template \"" + std::string(templateName ? templateName : "") + "\"";
        return nullptr;
    }
    return createViewFromNode(*it->second, controller);
}

// Builds a view, then its children, then shows it to the controller. Returns null with everything
// built so far released when a class is unknown or a child fails.
CView* UIDescription::createViewFromNode(const Node& node, IController* controller) const
{
    const UIAttributes& attributes = node.attributes;
    CView* view = nullptr;
    // A custom view comes from the controller; without one the view's class is made.
    if (controller && attributes.hasAttribute("custom-view-name"))
        view = controller->createView(attributes, this);
    // A view from the controller gets its placement here but neither the background colour nor the
    // flags handled below; it can read those from the attributes it was given.
    if (view)
        applyPlacement(view, attributes);
    else {
        const std::string* className = attributes.getAttributeValue("class");
        // A node without a class becomes a container, so it can hold children.
        std::string cls = className ? *className : "CViewContainer";
        if (cls == "CViewContainer") {
            auto* container = new CViewContainer(CRect());
            CColor background;
            if (const std::string* c = attributes.getAttributeValue("background-color");
                c && getColor(c->c_str(), background))
                container->setBackgroundColor(background);
            view = container;
        } else if (cls == "CView")
            view = new CView(CRect());
        else {
            error = "view class \"" + cls + "\" is not supported";
            return nullptr;
        }
        applyPlacement(view, attributes);
        bool flag;
        if (attributes.getBooleanAttribute("transparent", flag))
            view->setTransparency(flag);
        if (attributes.getBooleanAttribute("mouse-enabled", flag))
            view->setMouseEnabled(flag);
    }

    // Applies to custom views as well; children of a view that is not a container are ignored.
    if (auto* container = view->asViewContainer()) {
        for (const auto& child : node.children) {
            CView* childView = createViewFromNode(*child, controller);
            if (!childView) {
                // Releasing the parent also releases the children already added to it.
                view->forget();
                return nullptr;
            }
            container->addView(childView);
        }
    }
    // Called after the children are in place, so the controller sees the complete subtree. It may
    // return another view, which is the one the parent then adds.
    if (controller)
        view = controller->verifyView(view, attributes, this);
    return view;
}

} // namespace VSTGUI
