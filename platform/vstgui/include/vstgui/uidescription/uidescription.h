#pragma once

#include "../lib/ccolor.h"
#include "../lib/cfont.h"
#include "../lib/cgeometry.h"

#include <map>
#include <memory>
#include <string>

namespace VSTGUI {

class CView;

// The attributes of one view in an editor description ("class", "origin", "size",
// "custom-view-name", ...), as text.
class UIAttributes
{
public:
    bool hasAttribute(const std::string& name) const { return values.count(name) != 0; }
    const std::string* getAttributeValue(const std::string& name) const;
    void setAttribute(const std::string& name, const std::string& value) { values[name] = value; }
    void removeAttribute(const std::string& name) { values.erase(name); }

    // "x, y"
    bool getPointAttribute(const std::string& name, CPoint& p) const;
    // "left, top, right, bottom"
    bool getRectAttribute(const std::string& name, CRect& r) const;
    // "true" or "false"
    bool getBooleanAttribute(const std::string& name, bool& b) const;
    bool getDoubleAttribute(const std::string& name, double& d) const;
    bool getIntegerAttribute(const std::string& name, int32_t& i) const;

    using const_iterator = std::map<std::string, std::string>::const_iterator;
    const_iterator begin() const { return values.begin(); }
    const_iterator end() const { return values.end(); }

private:
    std::map<std::string, std::string> values;
};

class IUIDescription
{
public:
    virtual ~IUIDescription() noexcept = default;
    // The attributes of a template's root view, or null when there is no such template.
    virtual const UIAttributes* getViewAttributes(UTF8StringPtr name) const = 0;
    // The standard fonts by their description names ("~ NormalFont", ...), else null.
    virtual CFontRef getFont(UTF8StringPtr name) const = 0;
    // "#rrggbb", "#rrggbbaa" or a standard colour name ("~ BlackCColor", ...).
    virtual bool getColor(UTF8StringPtr name, CColor& color) const = 0;
};

// Creates the views of a description; the editor asks its delegate here for custom views.
class IController
{
public:
    virtual ~IController() noexcept = default;
    virtual CView* createView(const UIAttributes& attributes, const IUIDescription* description)
    {
        (void)attributes;
        (void)description;
        return nullptr;
    }
    virtual CView* verifyView(CView* view, const UIAttributes& attributes, const IUIDescription* description)
    {
        (void)attributes;
        (void)description;
        return view;
    }
};

// An editor-description resource (.uidesc) in VSTGUI's JSON form. Only templates
// are read: views of class CViewContainer and CView, and custom views by
// "custom-view-name", placed by "origin" and "size".
class UIDescription : public CBaseObject, public IUIDescription
{
public:
    // fileName: absolute, or relative to the bundle's Resources folder.
    explicit UIDescription(UTF8StringPtr fileName);
    ~UIDescription() noexcept override;

    // Reads the file; on failure getError() says why.
    bool parse();
    // Parses text given directly (tests, built-in descriptions).
    bool parseText(const std::string& text);
    const std::string& getError() const { return error; }
    const std::string& getFilePath() const { return filePath; }

    // A new view tree for the template (the caller owns the returned reference), or null
    // with getError() set.
    CView* createView(UTF8StringPtr templateName, IController* controller) const;

    const UIAttributes* getViewAttributes(UTF8StringPtr name) const override;
    CFontRef getFont(UTF8StringPtr name) const override;
    bool getColor(UTF8StringPtr name, CColor& color) const override;

    struct Node;

private:
    CView* createViewFromNode(const Node& node, IController* controller) const;

    std::string filePath;
    std::map<std::string, std::unique_ptr<Node>> templates;
    mutable std::string error;
};

} // namespace VSTGUI
