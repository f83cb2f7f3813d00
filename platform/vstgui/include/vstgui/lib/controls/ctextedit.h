#pragma once

#include "../platform/iplatformtextedit.h"
#include "ctextlabel.h"

namespace VSTGUI {

// A text field. A left click opens the field for typing (the whole text selected);
// typed characters replace the selection; Return commits, Escape restores the text and
// closes the field, and losing the focus (a click elsewhere) commits too. A commit whose
// text differs from the previous one calls the listener's valueChanged once, framed by
// controlBeginEdit and controlEndEdit.
class CTextEdit : public CTextLabel
{
public:
    using PlatformTextEditPtr = SharedPointer<IPlatformTextEdit>;

    CTextEdit(const CRect& size, IControlListener* listener, int32_t tag, UTF8StringPtr txt = nullptr,
              CBitmap* background = nullptr, const int32_t style = 0);

    // While the field is open this also replaces the text being typed.
    void setText(const UTF8String& txt) override;

    void draw(CDrawContext* context) override;
    void onMouseDownEvent(MouseDownEvent& event) override;
    void onKeyboardEvent(KeyboardEvent& event) override;

    void takeFocus() override;
    void looseFocus() override;

    bool bWasReturnPressed{false};

    // The open field while the user is typing in this text edit, null otherwise.
    PlatformTextEditPtr getPlatformTextEdit() const { return platformControl; }

protected:
    ~CTextEdit() noexcept override = default;
    void updateText(IPlatformTextEdit* edit);

    PlatformTextEditPtr platformControl;
};

} // namespace VSTGUI
