/*
 * Event objects that carry mouse, wheel and key input to the views. The concrete constructors set
 * type, which tells a receiver holding an Event& which struct it really has, as there are no
 * virtual functions. Events cannot be copied, so one object travels by reference and its consumed
 * state carries the answer back to the sender. Position, modifiers and buttons are added layer by
 * layer through inheritance, so a handler sees just the data its kind of event has.
 */
#pragma once

#include "cgeometry.h"

#include <cstdint>
#include <initializer_list>

namespace VSTGUI {

enum class EventType : uint32_t {
    Unknown,
    MouseDown,
    MouseMove,
    MouseUp,
    MouseCancel,
    MouseEnter,
    MouseExit,
    MouseWheel,
    ZoomGesture,
    KeyUp,
    KeyDown,
};

struct EventConsumeState {
    // Handled is used as a mask (1), whereas Last (2) is a bit position from which particular
    // events add their own flags.
    enum {
        NotHandled = 0,
        Handled,
        Last,
    };

    void operator=(bool state)
    {
        // Touches the handled bit alone, so a follow-up flag set earlier survives: data 5 becomes
        // 4 on false.
        if (state)
            data |= Handled;
        else
            data &= ~static_cast<uint32_t>(Handled);
    }
    operator bool() const { return data & Handled; }
    void reset() { data = NotHandled; }

    uint32_t data{NotHandled};
};

struct Event {
    Event() noexcept;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    Event(Event&&) = default;
    Event& operator=(Event&&) = default;

    EventType type{EventType::Unknown};
    uint64_t id;
    uint64_t timestamp;
    // Set by the view that handled the event; dispatching stops there.
    EventConsumeState consumed;
};

// Stands in where a call has no event to pass, as in the default argument of CView::hitTest().
const Event& noEvent();

enum class ModifierKey : uint32_t {
    Shift = 1 << 0,
    Alt = 1 << 1,
    // Command on macOS, the control key elsewhere.
    Control = 1 << 2,
    // The control key on macOS, the Windows or Super key elsewhere.
    Super = 1 << 3,
    // has(None) is false for every set, because the mask is 0; is(None) is true for the empty set.
    None = 0
};

struct Modifiers {
    Modifiers() = default;
    Modifiers(const Modifiers&) = default;
    Modifiers& operator=(const Modifiers&) = default;

    bool empty() const { return data == 0; }
    // Other keys may be down as well, whereas is() wants an exact match. Shift with Alt is 1 | 2 =
    // 3: has(Shift) holds, is(Shift) does not, is({Shift, Alt}) does.
    bool has(ModifierKey modifier) const { return data & cast(modifier); }
    bool is(ModifierKey modifier) const { return data == cast(modifier); }
    bool is(const std::initializer_list<ModifierKey>& modifiers) const
    {
        uint32_t d = 0;
        for (auto m : modifiers)
            d |= cast(m);
        return data == d;
    }
    // A test like has(), despite the operator: it returns a bool and combines nothing.
    bool operator|(ModifierKey modifier) const { return has(modifier); }
    bool operator==(ModifierKey modifier) const { return is(modifier); }

    void add(ModifierKey modifier) { data |= cast(modifier); }
    void remove(ModifierKey modifier) { data &= ~cast(modifier); }
    void clear() { data = 0; }
    Modifiers& operator=(ModifierKey modifier)
    {
        data = cast(modifier);
        return *this;
    }

private:
    static uint32_t cast(ModifierKey m) { return static_cast<uint32_t>(m); }
    uint32_t data{0};
};

struct ModifierEvent : Event {
    Modifiers modifiers{};
};

// Positions are in the coordinates of the receiving view's parent, the same system as
// the view's own getViewSize().
struct MousePositionEvent : ModifierEvent {
    CPoint mousePosition;
};

enum class MouseButton : uint32_t {
    None = 0,
    Left = 1 << 1,
    Middle = 1 << 2,
    Right = 1 << 3,
    Fourth = 1 << 4,
    Fifth = 1 << 5,
};

struct MouseEventButtonState {
    // True only when this button alone is pressed.
    bool isLeft() const { return data == MouseButton::Left; }
    bool isMiddle() const { return data == MouseButton::Middle; }
    bool isRight() const { return data == MouseButton::Right; }
    bool is(MouseButton pos) const { return data == pos; }
    // index is a bit position below 32, not a count of buttons: isOther(4) compares with 16, which
    // is Fourth.
    bool isOther(uint32_t index) const { return data == static_cast<MouseButton>(1u << index); }
    bool has(MouseButton pos) const { return (static_cast<uint32_t>(data) & static_cast<uint32_t>(pos)) != 0; }
    bool empty() const { return data == MouseButton::None; }

    void add(MouseButton pos)
    {
        // A scoped enum has no | of its own, hence the casts. Left plus Right is 2 | 8 = 10, for
        // which isLeft() is false and has(Left) true.
        data = static_cast<MouseButton>(static_cast<uint32_t>(data) | static_cast<uint32_t>(pos));
    }
    void set(MouseButton pos) { data = pos; }
    void clear() { data = MouseButton::None; }

    MouseEventButtonState() = default;
    MouseEventButtonState(const MouseEventButtonState&) = default;
    MouseEventButtonState& operator=(const MouseEventButtonState&) = default;
    MouseEventButtonState(MouseButton pos) { set(pos); }

    bool operator==(const MouseEventButtonState& other) const { return data == other.data; }
    bool operator!=(const MouseEventButtonState& other) const { return data != other.data; }

private:
    MouseButton data{MouseButton::None};
};

struct MouseEvent : MousePositionEvent {
    MouseEventButtonState buttonState;
};

struct MouseEnterEvent : MouseEvent {
    MouseEnterEvent() { type = EventType::MouseEnter; }
};

struct MouseExitEvent : MouseEvent {
    MouseExitEvent() { type = EventType::MouseExit; }
};

struct MouseDownUpMoveEvent : MouseEvent {
    uint32_t clickCount{0};

    // A view that handles a down event but wants no moves or ups of that press
    // (a text field taking focus) sets this.
    void ignoreFollowUpMoveAndUpEvents(bool state)
    {
        // Kept in consumed.data beside the handled bit, so the two can be set in either order, but
        // consumed.reset() clears both.
        if (state)
            consumed.data |= IgnoreFollowUpEventsMask;
        else
            consumed.data &= ~static_cast<uint32_t>(IgnoreFollowUpEventsMask);
    }
    bool ignoreFollowUpMoveAndUpEvents() const { return consumed.data & IgnoreFollowUpEventsMask; }

    // Bit position 2 gives mask 4, clear of Handled, which is 1; this flag alone does not make the
    // event count as consumed.
    enum { IgnoreFollowUpEvents = EventConsumeState::Last, IgnoreFollowUpEventsMask = 1 << IgnoreFollowUpEvents };

protected:
    // Protected, so this layer is created only as part of a derived event, which sets the type.
    MouseDownUpMoveEvent() = default;
    // The down, up and move constructors pass no mods, so modifiers stay empty until the caller
    // fills them.
    MouseDownUpMoveEvent(const CPoint& pos, MouseEventButtonState buttons, Modifiers mods = {})
    {
        mousePosition = pos;
        buttonState = buttons;
        modifiers = mods;
    }
};

struct MouseDownEvent : MouseDownUpMoveEvent {
    MouseDownEvent() { type = EventType::MouseDown; }
    MouseDownEvent(const CPoint& pos, MouseEventButtonState buttons) : MouseDownUpMoveEvent(pos, buttons)
    {
        type = EventType::MouseDown;
    }
};

struct MouseUpEvent : MouseDownUpMoveEvent {
    MouseUpEvent() { type = EventType::MouseUp; }
    MouseUpEvent(const CPoint& pos, MouseEventButtonState buttons) : MouseDownUpMoveEvent(pos, buttons)
    {
        type = EventType::MouseUp;
    }
};

struct MouseMoveEvent : MouseDownUpMoveEvent {
    MouseMoveEvent() { type = EventType::MouseMove; }
    MouseMoveEvent(const CPoint& pos, MouseEventButtonState buttons = {}) : MouseDownUpMoveEvent(pos, buttons)
    {
        type = EventType::MouseMove;
    }
};

// Derives from Event directly, so a handler gets no position, buttons or modifiers.
struct MouseCancelEvent : Event {
    MouseCancelEvent() { type = EventType::MouseCancel; }
};

struct MouseWheelEvent : MousePositionEvent {
    enum Flags : uint32_t {
        DirectionInvertedFromDevice = 1 << 0,
        PreciseDeltas = 1 << 1,
    };
    // Positive deltaY is a turn away from the user (wheel up).
    CCoord deltaX{0.};
    CCoord deltaY{0.};
    uint32_t flags{0};

    MouseWheelEvent() { type = EventType::MouseWheel; }
};

// Keys in the order of VSTGUI's (and the VST3 SDK's) virtual key codes.
enum class VirtualKey : uint32_t {
    // Values count up from here, so a key inserted in the middle renumbers all that follow.
    None = 0,
    Back,
    Tab,
    Clear,
    Return,
    Pause,
    Escape,
    Space,
    Next,
    End,
    Home,
    Left,
    Up,
    Right,
    Down,
    PageUp,
    PageDown,
    Select,
    Print,
    // Distinct from Return, so code that accepts either has to test both.
    Enter,
    Snapshot,
    Insert,
    Delete,
    Help,
    // The digits are consecutive: NumPad7 minus NumPad0 is 7.
    NumPad0,
    NumPad1,
    NumPad2,
    NumPad3,
    NumPad4,
    NumPad5,
    NumPad6,
    NumPad7,
    NumPad8,
    NumPad9,
    Multiply,
    Add,
    Separator,
    Subtract,
    Decimal,
    Divide,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    NumLock,
    Scroll,
    ShiftModifier,
    ControlModifier,
    AltModifier,
    Equals,
};

struct KeyboardEvent : ModifierEvent {
    // The typed character (UTF-32), 0 for keys without one.
    char32_t character{0};
    VirtualKey virt{VirtualKey::None};
    bool isRepeat{false};

    // Defaults to a key press; pass EventType::KeyUp for a release. Nothing checks the value.
    KeyboardEvent(EventType t = EventType::KeyDown) { type = t; }
};

} // namespace VSTGUI
