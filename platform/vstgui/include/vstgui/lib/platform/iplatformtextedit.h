#pragma once

#include "../vstguibase.h"

#include <string>

namespace VSTGUI {

// The field a text edit opens while the user types: the text being typed, the caret
// and the selection (positions count characters, not bytes). It stands in for the
// native text field a desktop platform would place over the control.
class IPlatformTextEdit : public AtomicReferenceCounted
{
public:
    explicit IPlatformTextEdit(const UTF8String& text);

    UTF8String getText() const;
    bool setText(const UTF8String& text);

    size_t length() const { return chars.size(); }
    size_t getCaret() const { return caret; }
    size_t getSelectionStart() const { return anchor < caret ? anchor : caret; }
    size_t getSelectionEnd() const { return anchor < caret ? caret : anchor; }
    bool hasSelection() const { return anchor != caret; }
    // The first count characters, as UTF-8 (for measuring the caret position).
    UTF8String prefix(size_t count) const;

    void selectAll();
    void insert(char32_t character);
    void deleteBackward();
    void deleteForward();
    void moveLeft();
    void moveRight();
    void moveToStart();
    void moveToEnd();

private:
    void removeSelection();

    std::u32string chars;
    size_t caret{0};
    size_t anchor{0};
};

} // namespace VSTGUI
