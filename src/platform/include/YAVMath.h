#pragma once

namespace YAV {

/// An angle in radians.
class Radian {
public:
  explicit Radian(float radians = 0.0f) : m_radians(radians) {}
  float valueRadians() const { return m_radians; }
  bool operator==(const Radian& other) const { return m_radians == other.m_radians; }
  bool operator!=(const Radian& other) const { return !(*this == other); }

private:
  float m_radians;
};

/// A point or direction in 3D space.
class Vector3 {
public:
  Vector3() : x(0.0f), y(0.0f), z(0.0f) {}
  Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const Vector3& o) const { return !(*this == o); }

  float x;
  float y;
  float z;
};

/// An axis-aligned box; the default box is the null box, which holds nothing.
class AxisAlignedBox {
public:
  AxisAlignedBox() = default;
  AxisAlignedBox(const Vector3& minimum, const Vector3& maximum)
      : m_minimum(minimum), m_maximum(maximum), m_null(false) {}

  const Vector3& getMinimum() const { return m_minimum; }
  const Vector3& getMaximum() const { return m_maximum; }
  bool isNull() const { return m_null; }
  bool operator==(const AxisAlignedBox& o) const {
    return m_null == o.m_null && (m_null || (m_minimum == o.m_minimum && m_maximum == o.m_maximum));
  }
  bool operator!=(const AxisAlignedBox& o) const { return !(*this == o); }

private:
  Vector3 m_minimum{-0.5f, -0.5f, -0.5f};
  Vector3 m_maximum{0.5f, 0.5f, 0.5f};
  bool m_null = true;
};

}  // namespace YAV
