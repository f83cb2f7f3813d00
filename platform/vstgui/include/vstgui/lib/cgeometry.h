/*
 * Value types for points, rectangles and affine transforms. Mutating calls work in place and
 * return the object itself, so they chain, while the arithmetic operators and inverse() give new
 * values. CRect takes and returns CPoint for origins, sizes and centers, and CGraphicsTransform
 * maps both. Edges may be stored in the wrong order: normalize() puts them right, and isEmpty()
 * counts such a rectangle as empty. Comparisons are exact, without tolerance.
 */
#pragma once

#include "vstguibase.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace VSTGUI {

struct CPoint {
    constexpr CPoint(CCoord x = 0, CCoord y = 0) : x(x), y(y) { }

    CPoint& operator()(CCoord newX, CCoord newY)
    {
        x = newX;
        y = newY;
        return *this;
    }
    constexpr bool operator==(const CPoint& other) const { return x == other.x && y == other.y; }
    constexpr bool operator!=(const CPoint& other) const { return !(*this == other); }
    CPoint operator+(const CPoint& other) const { return CPoint(x + other.x, y + other.y); }
    CPoint operator-(const CPoint& other) const { return CPoint(x - other.x, y - other.y); }
    CPoint operator-() const { return CPoint(-x, -y); }
    CPoint& operator+=(const CPoint& other) { return offset(other.x, other.y); }
    CPoint& operator-=(const CPoint& other) { return offset(-other.x, -other.y); }

    CPoint& offset(CCoord dx, CCoord dy)
    {
        x += dx;
        y += dy;
        return *this;
    }
    CPoint& offset(const CPoint& delta) { return offset(delta.x, delta.y); }
    CPoint& offsetInverse(const CPoint& delta) { return offset(-delta.x, -delta.y); }
    CPoint& makeIntegral()
    {
        x = std::round(x);
        y = std::round(y);
        return *this;
    }

    CCoord x;
    CCoord y;
};

// Rectangles are (left, top, right, bottom) with y growing downward; a point is inside
// when left <= x < right and top <= y < bottom.
struct CRect {
    constexpr CRect(CCoord left = 0, CCoord top = 0, CCoord right = 0, CCoord bottom = 0)
        : left(left), top(top), right(right), bottom(bottom)
    { }
    // The second point is a size, not a corner: origin (10, 20) with size (30, 40) gives (10, 20,
    // 40, 60).
    CRect(const CPoint& origin, const CPoint& size)
        : left(origin.x), top(origin.y), right(origin.x + size.x), bottom(origin.y + size.y)
    { }

    CRect& operator()(CCoord l, CCoord t, CCoord r, CCoord b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
        return *this;
    }
    constexpr bool operator==(const CRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    constexpr bool operator!=(const CRect& o) const { return !(*this == o); }

    constexpr CCoord getWidth() const { return right - left; }
    constexpr CCoord getHeight() const { return bottom - top; }
    CRect& setWidth(CCoord width)
    {
        right = left + width;
        return *this;
    }
    CRect& setHeight(CCoord height)
    {
        bottom = top + height;
        return *this;
    }

    CPoint getTopLeft() const { return CPoint(left, top); }
    CPoint getTopRight() const { return CPoint(right, top); }
    CPoint getBottomLeft() const { return CPoint(left, bottom); }
    CPoint getBottomRight() const { return CPoint(right, bottom); }
    CPoint getCenter() const { return CPoint(left + getWidth() / 2., top + getHeight() / 2.); }
    CPoint getSize() const { return CPoint(getWidth(), getHeight()); }
    // Moves two edges and leaves the others, so the size changes; moveTo() is the call that keeps
    // it.
    CRect& setTopLeft(const CPoint& p)
    {
        left = p.x;
        top = p.y;
        return *this;
    }
    CRect& setBottomRight(const CPoint& p)
    {
        right = p.x;
        bottom = p.y;
        return *this;
    }
    CRect& setSize(const CPoint& size)
    {
        right = left + size.x;
        bottom = top + size.y;
        return *this;
    }

    CRect& offset(CCoord x, CCoord y)
    {
        left += x;
        right += x;
        top += y;
        bottom += y;
        return *this;
    }
    CRect& offset(const CPoint& p) { return offset(p.x, p.y); }
    CRect& offsetInverse(const CPoint& p) { return offset(-p.x, -p.y); }
    CRect& moveTo(CCoord x, CCoord y) { return offset(x - left, y - top); }
    CRect& moveTo(const CPoint& p) { return moveTo(p.x, p.y); }
    // Each edge moves by the delta, so the width shrinks by twice deltaX. Nothing clamps it:
    // insetting (0, 0, 10, 10) by 6 gives left 6 and right 4, which isEmpty() reports as empty.
    CRect& inset(CCoord deltaX, CCoord deltaY)
    {
        left += deltaX;
        right -= deltaX;
        top += deltaY;
        bottom -= deltaY;
        return *this;
    }
    CRect& inset(const CPoint& p) { return inset(p.x, p.y); }
    CRect& extend(CCoord deltaX, CCoord deltaY) { return inset(-deltaX, -deltaY); }
    CRect& extend(const CPoint& p) { return extend(p.x, p.y); }
    CRect& originize() { return offset(-left, -top); }
    CRect& normalize()
    {
        if (left > right)
            std::swap(left, right);
        if (top > bottom)
            std::swap(top, bottom);
        return *this;
    }
    // Edges are rounded one by one, so the size can change: left 0.5 and right 1.4 both become 1,
    // leaving no width.
    CRect& makeIntegral()
    {
        left = std::round(left);
        top = std::round(top);
        right = std::round(right);
        bottom = std::round(bottom);
        return *this;
    }
    // Intersection; an empty result collapses onto the edge instead of turning inside out.
    CRect& bound(const CRect& r)
    {
        left = std::max(left, r.left);
        top = std::max(top, r.top);
        right = std::min(right, r.right);
        bottom = std::min(bottom, r.bottom);
        if (right < left)
            right = left;
        if (bottom < top)
            bottom = top;
        return *this;
    }
    CRect& unite(const CRect& r)
    {
        // Empty rectangles add nothing. Without these checks a default (0, 0, 0, 0) united with
        // (50, 50, 60, 60) would stretch to (0, 0, 60, 60).
        if (isEmpty())
            return *this = r;
        if (r.isEmpty())
            return *this;
        left = std::min(left, r.left);
        top = std::min(top, r.top);
        right = std::max(right, r.right);
        bottom = std::max(bottom, r.bottom);
        return *this;
    }
    // Moves without resizing, and the position may be fractional: width 10 inside 0 to 25 starts
    // at 12.5 - 5 = 7.5.
    CRect& centerInside(const CRect& r)
    {
        CPoint c = r.getCenter();
        return moveTo(c.x - getWidth() / 2., c.y - getHeight() / 2.);
    }

    bool pointInside(const CPoint& where) const
    {
        return where.x >= left && where.x < right && where.y >= top && where.y < bottom;
    }
    bool isEmpty() const { return right <= left || bottom <= top; }
    bool rectOverlap(const CRect& r) const
    {
        return right > r.left && left < r.right && bottom > r.top && top < r.bottom;
    }

    CCoord left;
    CCoord top;
    CCoord right;
    CCoord bottom;
};

// Affine transform: x' = m11 x + m12 y + dx, y' = m21 x + m22 y + dy.
struct CGraphicsTransform {
    double m11{1.}, m12{0.}, m21{0.}, m22{1.}, dx{0.}, dy{0.};

    CGraphicsTransform() = default;
    CGraphicsTransform(double m11, double m12, double m21, double m22, double dx, double dy)
        : m11(m11), m12(m12), m21(m21), m22(m22), dx(dx), dy(dy)
    { }

    // Each step is appended after what is already there, so order matters: scale(2, 2) then
    // translate(10, 0) takes x = 1 to 12, the reverse order takes it to 22.
    CGraphicsTransform& translate(double tx, double ty) { return concat(CGraphicsTransform(1, 0, 0, 1, tx, ty)); }
    CGraphicsTransform& translate(const CPoint& p) { return translate(p.x, p.y); }
    CGraphicsTransform& scale(double sx, double sy) { return concat(CGraphicsTransform(sx, 0, 0, sy, 0, 0)); }
    // With y growing downward a positive angle turns clockwise on screen: 90 degrees takes (1, 0)
    // to (0, 1).
    CGraphicsTransform& rotate(double angleDegrees)
    {
        double a = angleDegrees * std::numbers::pi / 180.;
        return concat(CGraphicsTransform(std::cos(a), -std::sin(a), std::sin(a), std::cos(a), 0, 0));
    }
    CGraphicsTransform& rotate(double angleDegrees, const CPoint& center)
    {
        // Brings the center to the origin, turns, and moves it back. For 90 degrees about (10,
        // 10), the point (20, 10) goes to (10, 0), then (0, 10), then (10, 20).
        translate(-center.x, -center.y);
        rotate(angleDegrees);
        return translate(center.x, center.y);
    }
    // This transform followed by t.
    CGraphicsTransform& concat(const CGraphicsTransform& t)
    {
        // Built in full before the assignment, because the terms need the old members; this also
        // lets t be this same object. The old offset runs through t's matrix before t's own offset
        // is added.
        CGraphicsTransform r(t.m11 * m11 + t.m12 * m21, t.m11 * m12 + t.m12 * m22, t.m21 * m11 + t.m22 * m21,
                             t.m21 * m12 + t.m22 * m22, t.m11 * dx + t.m12 * dy + t.dx, t.m21 * dx + t.m22 * dy + t.dy);
        return *this = r;
    }
    CGraphicsTransform inverse() const
    {
        double det = m11 * m22 - m12 * m21;
        // A zero determinant has no inverse; the caller gets the identity and no other sign of it.
        if (det == 0.)
            return CGraphicsTransform();
        double i11 = m22 / det, i12 = -m12 / det, i21 = -m21 / det, i22 = m11 / det;
        // The offset has to be undone through the inverted matrix: for scale 2 and dx 10, i11 is
        // 0.5 and the new dx is -5, so 12 maps back to 1.
        return CGraphicsTransform(i11, i12, i21, i22, -(i11 * dx + i12 * dy), -(i21 * dx + i22 * dy));
    }
    bool isInvariant() const { return *this == CGraphicsTransform(); }

    CPoint& transform(CPoint& p) const
    {
        // Both results are computed before p is written, since y' still needs the old x.
        double x = m11 * p.x + m12 * p.y + dx;
        double y = m21 * p.x + m22 * p.y + dy;
        p.x = x;
        p.y = y;
        return p;
    }
    CRect& transform(CRect& r) const
    {
        CPoint a(r.left, r.top), b(r.right, r.bottom);
        transform(a);
        transform(b);
        r(a.x, a.y, b.x, b.y);
        // A mirroring scale or a quarter turn can swap the edges: scale(-1, 1) maps (0, 0, 10, 10)
        // to left 0 and right -10, which normalize() turns into -10 to 0.
        return r.normalize();
    }
    // Chosen for const points and temporaries, which stay untouched; a modifiable point takes the
    // CPoint& overload and is changed in place.
    CPoint transform(const CPoint& p) const
    {
        CPoint q(p);
        return transform(q);
    }

    bool operator==(const CGraphicsTransform& t) const
    {
        return m11 == t.m11 && m12 == t.m12 && m21 == t.m21 && m22 == t.m22 && dx == t.dx && dy == t.dy;
    }
    bool operator!=(const CGraphicsTransform& t) const { return !(*this == t); }
};

} // namespace VSTGUI
