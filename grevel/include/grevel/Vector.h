#pragma once

#include <cmath>
#include <cstdint>
#include <ostream>

namespace grv {

/// A point or displacement of three floats. Equality is approximate: two vectors are
/// equal when every component differs by at most `Vector::tolerance`, the square root
/// of the float epsilon, so equality is not transitive.
struct Vector {
  static constexpr float tolerance = 0.00034526698f;

  float x = 0.f;
  float y = 0.f;
  float z = 0.f;

  constexpr Vector() = default;
  constexpr Vector(float xx, float yy, float zz = 0.f) : x(xx), y(yy), z(zz) {}

  constexpr float &operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

  constexpr Vector &operator+=(const Vector &o) { x += o.x; y += o.y; z += o.z; return *this; }
  constexpr Vector &operator-=(const Vector &o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  constexpr Vector &operator*=(float f) { x *= f; y *= f; z *= f; return *this; }
  constexpr Vector &operator/=(float f) { x /= f; y /= f; z /= f; return *this; }

  friend constexpr Vector operator+(Vector a, const Vector &b) { return a += b; }
  friend constexpr Vector operator-(Vector a, const Vector &b) { return a -= b; }
  friend constexpr Vector operator-(const Vector &a) { return {-a.x, -a.y, -a.z}; }
  friend constexpr Vector operator*(Vector a, float f) { return a *= f; }
  friend constexpr Vector operator*(float f, Vector a) { return a *= f; }
  friend constexpr Vector operator/(Vector a, float f) { return a /= f; }

  /// Component-wise comparison within `tolerance`.
  friend bool operator==(const Vector &a, const Vector &b) {
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
           std::fabs(a.z - b.z) <= tolerance;
  }
  friend bool operator!=(const Vector &a, const Vector &b) { return !(a == b); }

  /// Euclidean length of all three components, in float.
  float norm() const { return std::sqrt(x * x + y * y + z * z); }
  /// Dot product of all three components, in float.
  constexpr float dotProduct(const Vector &o) const { return x * o.x + y * o.y + z * o.z; }

  friend std::ostream &operator<<(std::ostream &os, const Vector &v) {
    return os << '(' << v.x << ',' << v.y << ',' << v.z << ')';
  }
};

/// A position (x, y, z).
using Coord = Vector;
/// A size: x is the width, y the height, z the depth.
using Size = Vector;

/// An RGBA colour, one byte per channel.
struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend constexpr bool operator==(const Color &, const Color &) = default;
  friend std::ostream &operator<<(std::ostream &os, const Color &c) {
    return os << '(' << int(c.r) << ',' << int(c.g) << ',' << int(c.b) << ',' << int(c.a) << ')';
  }
};

/// A point of the plane.
template <typename T> struct Vec2 {
  T x{};
  T y{};
  friend constexpr bool operator==(const Vec2 &, const Vec2 &) = default;
};

/// An axis-parallel box of the plane, given by its minimum and maximum corners.
template <typename T> struct Rectangle {
  Vec2<T> min;
  Vec2<T> max;

  constexpr Rectangle() = default;
  constexpr Rectangle(T minX, T minY, T maxX, T maxY) : min{minX, minY}, max{maxX, maxY} {}
  constexpr Rectangle(Vec2<T> lo, Vec2<T> hi) : min(lo), max(hi) {}

  constexpr T width() const { return max.x - min.x; }
  constexpr T height() const { return max.y - min.y; }
  /// True when the box contains the point, borders included.
  constexpr bool contains(Vec2<T> p) const {
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
  }
  /// True when the boxes share at least one point (touching boxes intersect).
  constexpr bool intersects(const Rectangle &o) const {
    return !(min.x > o.max.x || o.min.x > max.x || min.y > o.max.y || o.min.y > max.y);
  }
  friend constexpr bool operator==(const Rectangle &, const Rectangle &) = default;
};

} // namespace grv
