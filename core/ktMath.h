// Vectors, matrices, projections and the byte layout of flexible vertex formats.
// Pure computation on plain values: arithmetic in double, results stored as float.
#pragma once

#include <cstdint>

struct KTVEC2 {
  float x = 0, y = 0;
  KTVEC2() = default;
  KTVEC2(float x_, float y_) : x(x_), y(y_) {}
};

struct KTVEC3 {
  float x = 0, y = 0, z = 0;
  KTVEC3() = default;
  KTVEC3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  // Divides by the length when it is above 0; a zero vector stays as it is.
  KTVEC3& Normalize();
};

struct KTVEC4 {
  float x = 0, y = 0, z = 0, w = 0;
};

// Nine floats, row by row: the 3 x 3 matrices some file formats store.
struct KTMATRIX3 {
  float m[9];
};

// Row-major, for row vectors: a point is (x, y, z, 1) times the matrix; element 4 * row + column,
// translation in 12, 13, 14. Constructed as the identity.
struct KTMATRIX {
  float m[16];
  KTMATRIX();
  float& operator[](int i) { return m[i]; }
  float operator[](int i) const { return m[i]; }

  KTMATRIX operator*(const KTMATRIX& b) const;
  KTMATRIX& operator/=(float s);
  // No zero-determinant test: a singular matrix gives non-finite elements.
  KTMATRIX Inverse() const;
  KTMATRIX Transpose() const;
  // this = this * Rz; exactly 0 changes nothing (bit for bit).
  void RotateZ(float radians);
  // Scales the columns of the upper-left 3 x 3 block.
  void Scale(float sx, float sy, float sz);
};

void MatrixOrtho(KTMATRIX* out, float l, float r, float b, float t, float n, float f);
void MatrixPerspective(KTMATRIX* out, float fovY, float aspect, float zn, float zf);
KTMATRIX* MatrixLookAt(KTMATRIX* out, const KTVEC3* eye, const KTVEC3* at, const KTVEC3* up);
void Vec3TransformCoord(KTVEC3* out, const KTVEC3* p, const KTMATRIX* m);
KTVEC3* TriangleNormal(KTVEC3* out, const KTVEC3* p0, const KTVEC3* p1, const KTVEC3* p2);
void AccumulateTangent(const KTVEC3* p0, const KTVEC3* p1, const KTVEC3* p2, const KTVEC2* uv0,
                       const KTVEC2* uv1, const KTVEC2* uv2, KTVEC3* tangent, KTVEC3* binormal);
// angles = (elevation, azimuth, radius) in degrees; the elevation is wrapped in place into
// (-180, 180]. Returns -1 when the vector has passed over a pole, else +1. A non-finite
// elevation leaves the angles alone and gives the zero vector.
float SphericalToVector(KTVEC3* out, float angles[3]);
void BillboardQuad(KTVEC3 out[4], const KTVEC3* centre, float size, const KTVEC3* axisA,
                   const KTVEC3* axisB);
void BeamQuad(KTVEC3 out[4], const KTVEC3* p0, const KTVEC3* p1, float width, const KTVEC3* eye);

// Flexible-vertex-format bits.
enum : uint32_t {
  KTFVF_XYZ = 0x002,
  KTFVF_NORMAL = 0x010,
  KTFVF_PSIZE = 0x020,
  KTFVF_DIFFUSE = 0x040,
  KTFVF_SPECULAR = 0x080,
  KTFVF_TEXCOUNT_MASK = 0xF00,
  KTFVF_TEXCOUNT_SHIFT = 8,
};
const int kFVFMaxTexSets = 8;
const int kFVFSlots = 13;  // position, normal, point size, diffuse, specular, 8 texture sets

// Lays out one vertex of format fvf at base: pointers and sizes of the 13 components, 0 for the
// absent ones. A format counting more than 8 texture sets is invalid: it is logged, everything
// stays 0 and false is returned.
bool FVFLayout(uint32_t fvf, uint8_t* base, uint8_t* pointers[kFVFSlots], int sizes[kFVFSlots]);
// Bytes of one vertex of a valid format; 0 for an invalid one.
int FVFSize(uint32_t fvf);

// v truncated toward zero; a value no int holds is clamped to the int range and NaN gives 0, so
// a position from untrusted geometry is never converted out of range.
int TruncateToInt(float v);
