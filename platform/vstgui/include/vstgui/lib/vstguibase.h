/*
 * Gives objects a reference count and the helpers that keep it balanced, plus a small UTF-8 string
 * type. An object is born with a count of one, and the forget() that brings it to zero deletes it.
 * SharedPointer holds one reference for as long as it points at something, and owned() and
 * shared() say whether a raw pointer's existing reference is taken over or a new one added.
 * CBaseObjectGuard does the same for a single scope.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

namespace VSTGUI {

using UTF8StringPtr = const char*;
using IdStringPtr = const char*;
using CCoord = double;

enum CMessageResult { kMessageUnknown = 0, kMessageNotified = 1 };

class IReference
{
public:
    virtual ~IReference() noexcept = default;
    virtual void remember() = 0;
    virtual void forget() = 0;
};

// Objects start with one reference, owned by whoever made them; forget() of the
// last one deletes the object.
template <typename T>
class ReferenceCounted : virtual public IReference
{
public:
    ReferenceCounted() = default;
    // The count belongs to the object and not to its value, so a copy starts again at one, and
    // assignment leaves the target's count alone.
    ReferenceCounted(const ReferenceCounted&) : nbReference(1) { }
    ReferenceCounted& operator=(const ReferenceCounted&) { return *this; }

    void remember() override { ++nbReference; }
    // Decrement and test are one expression, so with an atomic T just one thread can see the zero.
    // The object must come from new.
    void forget() override
    {
        if (--nbReference == 0) {
            beforeDelete();
            delete this;
        }
    }
    int32_t getNbReference() const { return nbReference; }

protected:
    // Runs while the object is still whole, so virtual calls reach the derived class. The count is
    // already zero here: a temporary SharedPointer to this object would bring it back to zero and
    // delete it twice.
    virtual void beforeDelete() { }

private:
    T nbReference{1};
};

using NonAtomicReferenceCounted = ReferenceCounted<int32_t>;
using AtomicReferenceCounted = ReferenceCounted<std::atomic<int32_t>>;

class CBaseObject : public NonAtomicReferenceCounted
{
public:
    // Answers unknown by default, so a sender can tell that the message was not handled.
    virtual CMessageResult notify(CBaseObject* sender, IdStringPtr message)
    {
        (void)sender;
        (void)message;
        return kMessageUnknown;
    }
};

template <class I>
class SharedPointer
{
public:
    SharedPointer() noexcept = default;
    SharedPointer(std::nullptr_t) noexcept { }
    // With remember false the pointer takes over a reference the caller already has.
    SharedPointer(I* ptr, bool remember = true) noexcept : ptr(ptr)
    {
        if (ptr && remember)
            ptr->remember();
    }
    SharedPointer(const SharedPointer& other) noexcept : SharedPointer(other.ptr) { }
    template <class T>
    SharedPointer(const SharedPointer<T>& other) noexcept : SharedPointer(other.get())
    { }
    SharedPointer(SharedPointer&& other) noexcept : ptr(std::exchange(other.ptr, nullptr)) { }
    template <class T>
    SharedPointer(SharedPointer<T>&& other) noexcept : ptr(other.take())
    { }
    ~SharedPointer() noexcept
    {
        if (ptr)
            ptr->forget();
    }

    // Remembers the new object before forgetting the old one, because dropping the old one may
    // release the last other reference to the new one. A raw pointer assigned here gains a
    // reference; wrap a fresh object in owned() instead.
    SharedPointer& operator=(I* newPtr) noexcept
    {
        if (newPtr != ptr) {
            if (newPtr)
                newPtr->remember();
            I* old = std::exchange(ptr, newPtr);
            if (old)
                old->forget();
        }
        return *this;
    }
    SharedPointer& operator=(const SharedPointer& other) noexcept { return *this = other.ptr; }
    template <class T>
    SharedPointer& operator=(const SharedPointer<T>& other) noexcept
    {
        return *this = other.get();
    }
    // Moves the reference without counting. If two pointers share an object of count 2, the move
    // leaves one pointer and a count of 1.
    SharedPointer& operator=(SharedPointer&& other) noexcept
    {
        if (this != &other) {
            I* old = std::exchange(ptr, std::exchange(other.ptr, nullptr));
            if (old)
                old->forget();
        }
        return *this;
    }
    // The cast selects the raw pointer overload; a plain nullptr would call this operator again
    // without end.
    SharedPointer& operator=(std::nullptr_t) noexcept { return *this = static_cast<I*>(nullptr); }

    I* get() const noexcept { return ptr; }
    I* operator->() const noexcept { return ptr; }
    I& operator*() const noexcept { return *ptr; }
    operator I*() const noexcept { return ptr; }
    explicit operator bool() const noexcept { return ptr != nullptr; }

    // Yields an empty pointer when the object is not a T; otherwise the result holds a reference
    // of its own.
    template <class T>
    SharedPointer<T> cast() const
    {
        return SharedPointer<T>(dynamic_cast<T*>(ptr));
    }

    // Hands the reference over to the caller.
    I* take() noexcept { return std::exchange(ptr, nullptr); }

private:
    I* ptr{nullptr};
};

template <class I>
inline SharedPointer<I> owned(I* p)
{
    return SharedPointer<I>(p, false);
}

template <class I>
inline SharedPointer<I> shared(I* p)
{
    return SharedPointer<I>(p, true);
}

template <class I, typename... Args>
inline SharedPointer<I> makeOwned(Args&&... args)
{
    return SharedPointer<I>(new I(std::forward<Args>(args)...), false);
}

// Keeps an object alive for a scope in which a callback might drop its last reference.
class CBaseObjectGuard
{
public:
    explicit CBaseObjectGuard(IReference* obj) : obj(obj)
    {
        if (obj)
            obj->remember();
    }
    ~CBaseObjectGuard()
    {
        if (obj)
            obj->forget();
    }
    // A copy would forget a reference it never remembered.
    CBaseObjectGuard(const CBaseObjectGuard&) = delete;
    CBaseObjectGuard& operator=(const CBaseObjectGuard&) = delete;

private:
    IReference* obj;
};

// UTF-8 text as the views hold it.
class UTF8String
{
public:
    UTF8String(UTF8StringPtr str = nullptr) : string(str ? str : "") { }
    UTF8String(const std::string& str) : string(str) { }
    UTF8String(std::string&& str) : string(std::move(str)) { }

    UTF8StringPtr data() const { return string.data(); }
    const std::string& getString() const { return string; }
    operator UTF8StringPtr() const { return data(); }
    // Counts bytes, not characters: "é" has length 2.
    size_t length() const { return string.size(); }
    bool empty() const { return string.empty(); }

    bool operator==(const UTF8String& other) const { return string == other.string; }
    bool operator!=(const UTF8String& other) const { return string != other.string; }
    bool operator==(UTF8StringPtr other) const { return string == (other ? other : ""); }
    bool operator!=(UTF8StringPtr other) const { return !(*this == other); }

private:
    std::string string;
};

} // namespace VSTGUI
