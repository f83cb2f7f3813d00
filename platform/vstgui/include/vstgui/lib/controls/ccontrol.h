/*
 * Declares a view that holds a float value with its bounds and default, and the interface through
 * which it reports edits. The callbacks receive the control, so one listener can serve many
 * controls and tell them apart by getTag().
 */
#pragma once

#include "../cview.h"

namespace VSTGUI {

class CBitmap;
class CControl;

// Only valueChanged() has to be implemented; the other callbacks do nothing by default.
class IControlListener
{
public:
    virtual ~IControlListener() noexcept = default;
    virtual void valueChanged(CControl* control) = 0;
    virtual void controlBeginEdit(CControl* control) { (void)control; }
    virtual void controlEndEdit(CControl* control) { (void)control; }
    virtual void controlTagWillChange(CControl* control) { (void)control; }
    virtual void controlTagDidChange(CControl* control) { (void)control; }
};

// A view with a tag, a value and a listener told about edits.
class CControl : public CView
{
public:
    CControl(const CRect& size, IControlListener* listener = nullptr, int32_t tag = 0, CBitmap* background = nullptr);

    virtual void setValue(float val);
    virtual float getValue() const { return value; }
    virtual void setValueNormalized(float val);
    virtual float getValueNormalized() const;
    // Stores the bound alone; the current value stays put even when it falls outside the new
    // range.
    virtual void setMin(float val) { vmin = val; }
    virtual float getMin() const { return vmin; }
    virtual void setMax(float val) { vmax = val; }
    virtual float getMax() const { return vmax; }
    // Zero when both bounds are equal, so check it before dividing.
    float getRange() const { return vmax - vmin; }
    virtual void setDefaultValue(float val) { defaultValue = val; }
    virtual float getDefaultValue() const { return defaultValue; }

    virtual void setTag(int32_t val);
    int32_t getTag() const { return tag; }
    IControlListener* getListener() const { return listener; }
    void setListener(IControlListener* l) { listener = l; }

    virtual void beginEdit();
    virtual void endEdit();
    bool isEditing() const { return editing > 0; }

    // Tells the listener that the value (or text) was changed by the user.
    virtual void valueChanged();

protected:
    ~CControl() noexcept override = default;

    // Not owned and may be null; a listener that goes away first must be detached with
    // setListener(nullptr).
    IControlListener* listener;
    int32_t tag;
    float value{0.f};
    float vmin{0.f};
    float vmax{1.f};
    float defaultValue{0.5f};
    int32_t editing{0};
};

} // namespace VSTGUI
