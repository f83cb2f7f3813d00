/*
 * Provides a text label that can be edited in place, together with the text buffer behind the
 * editing. Taking focus creates the buffer from the label's text, key presses change only the
 * buffer, and losing focus closes it and commits a changed text to the label and listener. The
 * existence of platformControl is the editing state: drawing, keyboard handling and closing all
 * depend on it. Focus is shared with the frame, so the two call each other and rely on their
 * checks to stop the recursion.
 */
#include "vstgui/lib/controls/ctextedit.h"

#include "utf8.h"
#include "vstgui/lib/cframe.h"

namespace VSTGUI {

// The text is held as decoded code points, so caret and anchor count code points instead of UTF-8
// bytes. A two-byte letter is one step.
IPlatformTextEdit::IPlatformTextEdit(const UTF8String& text) : chars(Utf8::decode(text.getString())) { }

UTF8String IPlatformTextEdit::getText() const { return UTF8String(Utf8::encode(chars)); }

bool IPlatformTextEdit::setText(const UTF8String& text)
{
    chars = Utf8::decode(text.getString());
    // Old positions may lie beyond the new text, so both move to its end, which also drops the
    // selection.
    caret = anchor = chars.size();
    return true;
}

UTF8String IPlatformTextEdit::prefix(size_t count) const
{
    return UTF8String(Utf8::encode(chars.substr(0, std::min(count, chars.size()))));
}

void IPlatformTextEdit::selectAll()
{
    anchor = 0;
    caret = chars.size();
}

// With "hello" and positions 1 and 4 selected, three characters go, "ho" remains and the caret
// lands at 1. Without a selection nothing is erased, so insert can call this unconditionally.
void IPlatformTextEdit::removeSelection()
{
    size_t start = getSelectionStart();
    chars.erase(start, getSelectionEnd() - start);
    caret = anchor = start;
}

void IPlatformTextEdit::insert(char32_t character)
{
    removeSelection();
    chars.insert(chars.begin() + static_cast<std::ptrdiff_t>(caret), character);
    caret = anchor = caret + 1;
}

void IPlatformTextEdit::deleteBackward()
{
    if (hasSelection())
        removeSelection();
    else if (caret > 0) {
        // With "abc" and the caret at 2, the "b" goes and the caret moves to 1.
        chars.erase(caret - 1, 1);
        caret = anchor = caret - 1;
    }
}

void IPlatformTextEdit::deleteForward()
{
    if (hasSelection())
        removeSelection();
    else if (caret < chars.size())
        chars.erase(caret, 1);
}

void IPlatformTextEdit::moveLeft()
{
    // A selection collapses to its left edge without a further step; otherwise the caret moves by
    // one and stops at 0.
    caret = anchor = hasSelection() ? getSelectionStart() : (caret > 0 ? caret - 1 : 0);
}

void IPlatformTextEdit::moveRight()
{
    caret = anchor = hasSelection() ? getSelectionEnd() : std::min(caret + 1, chars.size());
}

void IPlatformTextEdit::moveToStart() { caret = anchor = 0; }

void IPlatformTextEdit::moveToEnd() { caret = anchor = chars.size(); }

CTextEdit::CTextEdit(const CRect& size, IControlListener* listener, int32_t tag, UTF8StringPtr txt, CBitmap* background,
                     const int32_t style)
    : CTextLabel(size, txt, background, style)
{
    // The label constructors take no listener or tag, so they are filled in here.
    this->listener = listener;
    this->tag = tag;
    setWantsFocus(true);
}

void CTextEdit::setText(const UTF8String& txt)
{
    CTextLabel::setText(txt);
    if (platformControl) {
        // A text set during editing replaces what was typed, which keeps the open field and the
        // label in step.
        platformControl->setText(getText());
        invalid();
    }
}

void CTextEdit::draw(CDrawContext* context)
{
    if (!platformControl) {
        CTextLabel::draw(context);
        return;
    }
    drawBack(context);

    context->saveGlobalState();
    CRect textRect(getViewSize());
    textRect.inset(textInset.x, textInset.y);
    CRect clip;
    context->getClipRect(clip);
    clip.bound(textRect);
    context->setClipRect(clip);
    context->setDrawMode(kAntiAliasing);
    context->setFont(font);

    UTF8String typed = platformControl->getText();
    CCoord width = context->getStringWidth(typed);
    CCoord x0 = textRect.left;
    // The start of the text is worked out by hand to place selection and caret, and has to match
    // the alignment given to drawString. For a text 40 wide in an area from 0 to 100, centred
    // starts at 30 and right-aligned at 60.
    if (horiTxtAlign == kCenterText)
        x0 = textRect.left + textRect.getWidth() / 2. - width / 2.;
    else if (horiTxtAlign == kRightText)
        x0 = textRect.right - width;
    CCoord centre = textRect.top + textRect.getHeight() / 2.;
    CCoord half = font->getSize() * 0.6;

    if (platformControl->hasSelection()) {
        // Edges are found by measuring the text before them, since character widths vary.
        CCoord from = x0 + context->getStringWidth(platformControl->prefix(platformControl->getSelectionStart()));
        CCoord to = x0 + context->getStringWidth(platformControl->prefix(platformControl->getSelectionEnd()));
        CColor selection = fontColor;
        // The highlight is the font colour at 35 percent of its opacity, so alpha 255 becomes 89.
        // It is drawn before the text to stay behind it.
        selection.alpha = static_cast<uint8_t>(selection.alpha * 0.35);
        context->setFillColor(selection);
        context->drawRect(CRect(from, centre - half, to, centre + half), kDrawFilled);
    }
    context->setFontColor(fontColor);
    context->drawString(typed, textRect, horiTxtAlign);
    if (!platformControl->hasSelection()) {
        CCoord x = x0 + context->getStringWidth(platformControl->prefix(platformControl->getCaret()));
        context->setFrameColor(fontColor);
        context->setLineWidth(1.);
        context->drawLine(CPoint(x, centre - half), CPoint(x, centre + half));
    }
    context->restoreGlobalState();
    setDirty(false);
}

void CTextEdit::onMouseDownEvent(MouseDownEvent& event)
{
    if (!event.buttonState.has(MouseButton::Left))
        return;
    CFrame* frame = getFrame();
    // Only the click that gains the focus is consumed here; with the focus already held, the event
    // passes on unchanged.
    if (frame && frame->getFocusView() != this) {
        takeFocus();
        event.consumed = true;
        event.ignoreFollowUpMoveAndUpEvents(true);
    }
}

void CTextEdit::onKeyboardEvent(KeyboardEvent& event)
{
    if (!platformControl || event.type != EventType::KeyDown)
        return;
    CBaseObjectGuard guard(this);
    // Ending the edit clears platformControl and calls listeners, so the control and its field are
    // both held until the handler returns.
    SharedPointer<IPlatformTextEdit> field(platformControl);
    switch (event.virt) {
    case VirtualKey::Escape:
    case VirtualKey::Return:
    case VirtualKey::Enter: {
        bWasReturnPressed = event.virt != VirtualKey::Escape;
        // Escape puts the label's text back into the field, so the commit finds no difference and
        // the listener hears nothing.
        if (!bWasReturnPressed)
            field->setText(text);
        event.consumed = true;
        if (CFrame* frame = getFrame(); frame && frame->getFocusView() == this)
            frame->setFocusView(nullptr);
        // Usually the frame has already called this through setFocusView, and the second call
        // returns at once. It does the closing when the frame's focus was elsewhere or a focus
        // change was in progress.
        looseFocus();
        return;
    }
    case VirtualKey::Back:
        field->deleteBackward();
        break;
    case VirtualKey::Delete:
        field->deleteForward();
        break;
    case VirtualKey::Left:
        field->moveLeft();
        break;
    case VirtualKey::Right:
        field->moveRight();
        break;
    case VirtualKey::Home:
        field->moveToStart();
        break;
    case VirtualKey::End:
        field->moveToEnd();
        break;
    default:
        // Control characters and Control or Super combinations are not typed, and returning before
        // the event is consumed leaves them for other handlers.
        if (event.character < 0x20 || event.character == 0x7f || event.modifiers.has(ModifierKey::Control) ||
            event.modifiers.has(ModifierKey::Super))
            return;
        field->insert(event.character);
        break;
    }
    event.consumed = true;
    invalid();
}

void CTextEdit::takeFocus()
{
    CFrame* frame = getFrame();
    if (!frame)
        return;
    // The field is created before the frame is asked for focus, because the frame calls this
    // method again. That inner call finds the field present and leaves it alone. Selecting
    // everything lets the first typed character replace the old text.
    if (!platformControl) {
        bWasReturnPressed = false;
        platformControl = makeOwned<IPlatformTextEdit>(text);
        platformControl->selectAll();
    }
    if (frame->getFocusView() != this)
        frame->setFocusView(this);
    invalid();
}

void CTextEdit::looseFocus()
{
    if (!platformControl)
        return;
    CBaseObjectGuard guard(this);
    // The field is closed before the listener hears of the new text, so a listener that
    // rewrites the text (to reject it) is not overruled by the closing field.
    auto field = platformControl;
    platformControl = nullptr;
    updateText(field);

    // The message climbs from the parent until a receiver reports it as handled.
    CView* receiver = getParentView() ? getParentView() : getFrame();
    while (receiver) {
        if (receiver->notify(this, kMsgLooseFocus) == kMessageNotified)
            break;
        receiver = receiver->getParentView();
    }
    invalid();
}

void CTextEdit::updateText(IPlatformTextEdit* edit)
{
    UTF8String newText = edit->getText();
    // An unchanged text skips the whole edit sequence. Otherwise the text is stored before
    // valueChanged, so the listener reads the new one.
    if (newText != getText()) {
        beginEdit();
        setText(newText);
        valueChanged();
        endEdit();
    }
}

} // namespace VSTGUI
