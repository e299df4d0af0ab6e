/*
 * Computes vectors, transforms, camera and projection matrices, quad corners and vertex layouts
 * from the values passed in, and keeps nothing between calls. The vector routines widen their
 * inputs through D, work on D3 values in double and round back to float at the end. Matrices act
 * on row vectors, so in a * b the transform a is applied first. FVFLayout is where vertex offsets
 * are decided, and FVFSize gets its total by running it without a base address.
 */
#include "core/ktMath.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "core/ktLog.h"

namespace {

const float kDegToRad = 0.017453292f;

struct D3 {
  double x, y, z;
};
D3 D(const KTVEC3& v) { return {v.x, v.y, v.z}; }
D3 Sub(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 Cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A length of 0 or NaN fails the test and the input comes back unchanged, so a degenerate triangle
// gives a zero vector, not a division by zero.
D3 Normalized(D3 a) {
  double len = std::sqrt(Dot(a, a));
  return len > 0 ? D3{a.x / len, a.y / len, a.z / len} : a;
}
KTVEC3 F(D3 a) { return KTVEC3(float(a.x), float(a.y), float(a.z)); }

// Wraps into (-180, 180] exactly as repeated float steps of 360 would: fmod is exact, and so is
// each step while the value is below 2^26, so the results agree there; above it the steps would
// never end (x - 360 == x).
float WrapElevation(float e) {
  // 270 becomes -90. 540 becomes 180 and stays there, because the upper end belongs to the range;
  // the lower end does not, so -180 becomes 180.
  if (e > 180) {
    e = std::fmod(e, 360.0f);
    if (e > 180) e -= 360;
  }
  if (e <= -180) {
    e = std::fmod(e, 360.0f);
    if (e <= -180) e += 360;
    e += 0.0f;  // the steps end on +0, fmod on -0
  }
  return e;
}

}  // namespace

KTVEC3& KTVEC3::Normalize() {
  *this = F(Normalized(D(*this)));
  return *this;
}

KTMATRIX::KTMATRIX() {
  memset(m, 0, sizeof(m));
  m[0] = m[5] = m[10] = m[15] = 1;
}

KTMATRIX KTMATRIX::operator*(const KTMATRIX& b) const {
  KTMATRIX out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += double(m[4 * r + k]) * b.m[4 * k + c];
      out.m[4 * r + c] = float(s);
    }
  return out;
}

KTMATRIX& KTMATRIX::operator/=(float s) {
  double inv = 1.0 / s;
  for (float& v : m) v = float(v * inv);
  return *this;
}

// Expands by pairs of rows: twelve 2 x 2 determinants are computed once and shared by the sixteen
// cofactors. It assumes no special form, so projections invert as well as rigid transforms.
KTMATRIX KTMATRIX::Inverse() const {
  double a[16];
  for (int i = 0; i < 16; ++i) a[i] = m[i];
  // 2 x 2 sub-determinants of rows 0-1 and rows 2-3.
  double s0 = a[0] * a[5] - a[4] * a[1], s1 = a[0] * a[6] - a[4] * a[2];
  double s2 = a[0] * a[7] - a[4] * a[3], s3 = a[1] * a[6] - a[5] * a[2];
  double s4 = a[1] * a[7] - a[5] * a[3], s5 = a[2] * a[7] - a[6] * a[3];
  double c5 = a[10] * a[15] - a[14] * a[11], c4 = a[9] * a[15] - a[13] * a[11];
  double c3 = a[9] * a[14] - a[13] * a[10], c2 = a[8] * a[15] - a[12] * a[11];
  double c1 = a[8] * a[14] - a[12] * a[10], c0 = a[8] * a[13] - a[12] * a[9];
  // Adjugate, laid out so that inverse = adj / det with this matrix's element numbering.
  double adj[16];
  adj[0] = a[5] * c5 - a[6] * c4 + a[7] * c3;
  adj[1] = -a[1] * c5 + a[2] * c4 - a[3] * c3;
  adj[2] = a[13] * s5 - a[14] * s4 + a[15] * s3;
  adj[3] = -a[9] * s5 + a[10] * s4 - a[11] * s3;
  adj[4] = -a[4] * c5 + a[6] * c2 - a[7] * c1;
  adj[5] = a[0] * c5 - a[2] * c2 + a[3] * c1;
  adj[6] = -a[12] * s5 + a[14] * s2 - a[15] * s1;
  adj[7] = a[8] * s5 - a[10] * s2 + a[11] * s1;
  adj[8] = a[4] * c4 - a[5] * c2 + a[7] * c0;
  adj[9] = -a[0] * c4 + a[1] * c2 - a[3] * c0;
  adj[10] = a[12] * s4 - a[13] * s2 + a[15] * s0;
  adj[11] = -a[8] * s4 + a[9] * s2 - a[11] * s0;
  adj[12] = -a[4] * c3 + a[5] * c1 - a[6] * c0;
  adj[13] = a[0] * c3 - a[1] * c1 + a[2] * c0;
  adj[14] = -a[12] * s3 + a[13] * s1 - a[14] * s0;
  adj[15] = a[8] * s3 - a[9] * s1 + a[10] * s0;
  // The first column of the matrix against the adjugate's first row.
  double det = a[0] * adj[0] + a[4] * adj[1] + a[8] * adj[2] + a[12] * adj[3];
  KTMATRIX out;
  for (int i = 0; i < 16; ++i) out.m[i] = float(adj[i] / det);
  return out;
}

KTMATRIX KTMATRIX::Transpose() const {
  KTMATRIX out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.m[4 * r + c] = m[4 * c + r];
  return out;
}

// A positive angle turns +x towards +y: a quarter turn takes (1, 0, 0) to (0, 1, 0). The rotation
// comes after what the matrix already does, so it turns the translation too.
void KTMATRIX::RotateZ(float a) {
  if (a == 0) return;
  KTMATRIX r;
  r.m[0] = float(std::cos(double(a)));
  r.m[1] = float(std::sin(double(a)));
  r.m[4] = -r.m[1];
  r.m[5] = r.m[0];
  *this = *this * r;
}

// Row 3 is left out, so the translation keeps its size; multiplying by a scale matrix on the right
// would scale it as well.
void KTMATRIX::Scale(float sx, float sy, float sz) {
  for (int row = 0; row < 3; ++row) {
    m[4 * row] *= sx;
    m[4 * row + 1] *= sy;
    m[4 * row + 2] *= sz;
  }
}

void MatrixOrtho(KTMATRIX* out, float l, float r, float b, float t, float n, float f) {
  memset(out->m, 0, sizeof(out->m));
  double rl = double(r) - l, tb = double(t) - b, fn = double(f) - n;
  out->m[0] = float(2 / rl);
  out->m[5] = float(2 / tb);
  out->m[10] = float(1 / fn);
  out->m[12] = float(-(double(r) + l) / rl);
  out->m[13] = float(-(double(t) + b) / tb);
  out->m[14] = float((double(n) + f) / fn);
  out->m[15] = 1;
}

// fovY is the full vertical angle in radians. The view looks along -z, and w becomes -z because
// element 15 stays 0. With zn = 1 and zf = 101, elements 10 and 14 are both -1.01: z = -1 gives
// depth 0, and z = -101 gives 101 / 101 = 1.
void MatrixPerspective(KTMATRIX* out, float fovY, float aspect, float zn, float zf) {
  memset(out->m, 0, sizeof(out->m));
  double ys = 1 / std::tan(double(fovY) / 2);
  out->m[0] = float(ys / aspect);
  out->m[5] = float(ys);
  out->m[10] = float(double(zf) / (double(zn) - zf));
  out->m[11] = -1;
  out->m[14] = float(double(zn) * zf / (double(zn) - zf));
}

KTMATRIX* MatrixLookAt(KTMATRIX* out, const KTVEC3* eye, const KTVEC3* at, const KTVEC3* up) {
  *out = KTMATRIX();
  D3 e = D(*eye);
  // z points from the target back to the eye, matching the -z view of MatrixPerspective. If up is
  // parallel to z, x and y stay zero and the matrix cannot be inverted.
  D3 z = Normalized(Sub(e, D(*at)));
  D3 x = Cross(D(*up), z);
  D3 y = Normalized(Cross(z, x));
  x = Normalized(x);
  out->m[0] = float(x.x), out->m[4] = float(x.y), out->m[8] = float(x.z);
  out->m[1] = float(y.x), out->m[5] = float(y.y), out->m[9] = float(y.z);
  out->m[2] = float(z.x), out->m[6] = float(z.y), out->m[10] = float(z.z);
  out->m[12] = float(-Dot(x, e));
  out->m[13] = float(-Dot(y, e));
  out->m[14] = float(-Dot(z, e));
  return out;
}

void Vec3TransformCoord(KTVEC3* out, const KTVEC3* p, const KTMATRIX* mat) {
  const float* m = mat->m;
  double x = p->x, y = p->y, z = p->z;
  double w = x * m[3] + y * m[7] + z * m[11] + m[15];
  *out = KTVEC3(float((x * m[0] + y * m[4] + z * m[8] + m[12]) / w),
                float((x * m[1] + y * m[5] + z * m[9] + m[13]) / w),
                float((x * m[2] + y * m[6] + z * m[10] + m[14]) / w));
}

KTVEC3* TriangleNormal(KTVEC3* out, const KTVEC3* p0, const KTVEC3* p1, const KTVEC3* p2) {
  *out = F(Normalized(Cross(Sub(D(*p1), D(*p0)), Sub(D(*p2), D(*p1)))));
  return out;
}

void AccumulateTangent(const KTVEC3* p0, const KTVEC3* p1, const KTVEC3* p2, const KTVEC2* uv0,
                       const KTVEC2* uv1, const KTVEC2* uv2, KTVEC3* tangent, KTVEC3* binormal) {
  D3 e1 = Sub(D(*p1), D(*p0)), e2 = Sub(D(*p2), D(*p0));
  double du1 = double(uv1->x) - uv0->x, dv1 = double(uv1->y) - uv0->y;
  double du2 = double(uv2->x) - uv0->x, dv2 = double(uv2->y) - uv0->y;
  // Solves e1 = du1 * T + dv1 * B and e2 = du2 * T + dv2 * B; T and B are added to the caller's
  // sums without normalising.
  double det = du1 * dv2 - du2 * dv1;
  // The negated test also skips a NaN determinant, along with nearly flat texture mappings.
  if (!(std::fabs(det) > double(1e-7f))) return;
  tangent->x = float(tangent->x + (dv2 * e1.x - dv1 * e2.x) / det);
  tangent->y = float(tangent->y + (dv2 * e1.y - dv1 * e2.y) / det);
  tangent->z = float(tangent->z + (dv2 * e1.z - dv1 * e2.z) / det);
  binormal->x = float(binormal->x + (du1 * e2.x - du2 * e1.x) / det);
  binormal->y = float(binormal->y + (du1 * e2.y - du2 * e1.y) / det);
  binormal->z = float(binormal->z + (du1 * e2.z - du2 * e1.z) / det);
}

float SphericalToVector(KTVEC3* out, float angles[3]) {
  if (!std::isfinite(angles[0])) {
    *out = KTVEC3();
    return 1;
  }
  angles[0] = WrapElevation(angles[0]);
  double e = double(angles[0] * kDegToRad), a = double(angles[1] * kDegToRad);
  double radius = angles[2];
  int whole = int(angles[0]);  // truncated towards zero; |value| <= 180 here
  // Truncation makes 90 up to just under 91 count as the pole. The factor 0.001 replaces the
  // cosine there, so x and z still carry the azimuth.
  double c = (whole == 90 || whole == -90) ? 0.001 : std::cos(e);
  *out = KTVEC3(float(std::cos(a) * radius * c), float(std::sin(e) * radius),
                float(std::sin(a) * radius * c));
  return (whole > 90 || whole < -90) ? -1.0f : 1.0f;
}

void BillboardQuad(KTVEC3 out[4], const KTVEC3* centre, float size, const KTVEC3* axisA,
                   const KTVEC3* axisB) {
  D3 c = D(*centre), A = D(*axisA), B = D(*axisB);
  A = {A.x * size, A.y * size, A.z * size};
  B = {B.x * size, B.y * size, B.z * size};
  // The corners run round the edge, 0 opposite 2. With unit axes, size is half the edge length.
  out[0] = F({c.x - B.x - A.x, c.y - B.y - A.y, c.z - B.z - A.z});
  out[1] = F({c.x + B.x - A.x, c.y + B.y - A.y, c.z + B.z - A.z});
  out[2] = F({c.x + B.x + A.x, c.y + B.y + A.y, c.z + B.z + A.z});
  out[3] = F({c.x - B.x + A.x, c.y - B.y + A.y, c.z - B.z + A.z});
}

void BeamQuad(KTVEC3 out[4], const KTVEC3* p0, const KTVEC3* p1, float width, const KTVEC3* eye) {
  D3 a = D(*p0), b = D(*p1);
  // Perpendicular to the beam and to the line to the eye, so the strip faces the eye. Its full
  // breadth is twice width; an eye on the beam's own line collapses it.
  D3 side = Normalized(Cross(Sub(b, a), Sub(D(*eye), a)));
  side = {side.x * width, side.y * width, side.z * width};
  out[0] = F({a.x - side.x, a.y - side.y, a.z - side.z});
  out[1] = F({a.x + side.x, a.y + side.y, a.z + side.z});
  out[2] = F({b.x + side.x, b.y + side.y, b.z + side.z});
  out[3] = F({b.x - side.x, b.y - side.y, b.z - side.z});
}

bool FVFLayout(uint32_t fvf, uint8_t* base, uint8_t* pointers[kFVFSlots], int sizes[kFVFSlots]) {
  for (int i = 0; i < kFVFSlots; ++i) {
    pointers[i] = nullptr;
    sizes[i] = 0;
  }
  int sets = int((fvf & KTFVF_TEXCOUNT_MASK) >> KTFVF_TEXCOUNT_SHIFT);
  // The field can count to 15; a ninth set would run past the 13 slots and shift the format by 32
  // bits.
  if (sets > kFVFMaxTexSets) {
    Log(255, "Vertex format 0x%X counts %d texture sets (at most 8)", fvf, sets);
    return false;
  }
  int offset = 0;
  auto place = [&](int slot, int size) {
    pointers[slot] = base ? base + offset : nullptr;
    sizes[slot] = size;
    offset += size;
  };
  if (fvf & KTFVF_XYZ) place(0, 12);
  if (fvf & KTFVF_NORMAL) place(1, 12);
  if (fvf & KTFVF_PSIZE) place(2, 4);
  if (fvf & KTFVF_DIFFUSE) place(3, 4);
  if (fvf & KTFVF_SPECULAR) place(4, 4);
  static const int kSetSize[4] = {8, 12, 16, 4};
  // Two bits per set, from bit 16 up, choose its size. Format 0x112 has position, normal and one
  // set of code 0: 12 + 12 + 8 = 32 bytes.
  for (int i = 0; i < sets; ++i) place(5 + i, kSetSize[(fvf >> (16 + 2 * i)) & 3]);
  return true;
}

int FVFSize(uint32_t fvf) {
  uint8_t* pointers[kFVFSlots];
  int sizes[kFVFSlots];
  if (!FVFLayout(fvf, nullptr, pointers, sizes)) return 0;
  int total = 0;
  for (int s : sizes) total += s;
  return total;
}

int TruncateToInt(float v) {
  if (!(v > float(INT_MIN))) return v != v ? 0 : INT_MIN;
  // float(INT_MAX) rounds up to 2147483648, so a value passing this test is at most 2147483520,
  // the next float below, and the cast fits.
  if (!(v < float(INT_MAX))) return INT_MAX;
  return static_cast<int>(v);
}
