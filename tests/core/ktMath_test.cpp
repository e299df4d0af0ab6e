/*
 * Checks the matrix, vector, billboard and vertex-layout helpers against values that can be worked
 * out by hand. Points are treated as row vectors, so a matrix keeps its translation in elements 12
 * to 14 and its projective part in the fourth column. Results that go through rounding are
 * compared within a tolerance, while results that must keep their exact bits are compared as
 * memory.
 */
#include "core/ktMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

const float kPi = 3.14159265f;

// Takes the point by value so that the tables can pass literals. The result is divided by w,
// without which the perspective cases would not land in 0 to 1.
KTVEC3 Transform(const KTMATRIX& m, KTVEC3 p) {
  KTVEC3 out;
  Vec3TransformCoord(&out, &p, &m);
  return out;
}

struct PointCase {
  const char* why;
  KTMATRIX m;
  KTVEC3 in, want;
};

// Maps a 640 by 480 screen with y growing downwards: the bottom is 479 and the top 0, so pixel
// (639, 0) lands on (1, 1).
KTMATRIX Ortho() {
  KTMATRIX m;
  MatrixOrtho(&m, 0, 639, 479, 0, 0, 1);
  return m;
}
// A 90 degree field of view looking down -z. At z = -1000 both the projected z and w are 1000, so
// the depth there is 1.
KTMATRIX Perspective() {
  KTMATRIX m;
  MatrixPerspective(&m, kPi / 2, 1, 1, 1000);
  return m;
}
// Seen from +z with y up, the camera's axes equal the world's, which leaves only the translation
// by -10.
KTMATRIX LookAt() {
  KTMATRIX m;
  KTVEC3 eye(0, 0, 10), at(0, 0, 0), up(0, 1, 0);
  MatrixLookAt(&m, &eye, &at, &up);
  return m;
}

TEST(ktMath, ProjectionAndViewEdgeCases) {
  const PointCase cases[] = {
      {"ortho: right top corner", Ortho(), {639, 0, 0}, {1, 1, 1}},
      {"ortho: left bottom corner", Ortho(), {0, 479, 0}, {-1, -1, 1}},
      {"perspective: near plane", Perspective(), {0, 0, -1}, {0, 0, 0}},
      {"perspective: far plane", Perspective(), {0, 0, -1000}, {0, 0, 1}},
      {"look-at: a translation by -10 in z", LookAt(), {1, 2, 3}, {1, 2, -7}},
  };
  for (const PointCase& c : cases) {
    KTVEC3 got = Transform(c.m, c.in);
    EXPECT_NEAR(got.x, c.want.x, 1e-5) << c.why;
    EXPECT_NEAR(got.y, c.want.y, 1e-5) << c.why;
    EXPECT_NEAR(got.z, c.want.z, 1e-5) << c.why;
  }
  // A default-built KTMATRIX is the identity; several tests start from that.
  KTMATRIX look = LookAt(), identity;
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(look.m[i], identity.m[i]) << "look-at element " << i;
}

TEST(ktMath, InverseTimesMatrixIsIdentity) {
  KTMATRIX m;
  m.RotateZ(0.7f);
  m.Scale(2, 3, 4);
  m.m[12] = 5, m.m[13] = -6, m.m[14] = 7;
  // A non-zero element here makes the matrix non-affine, so an inverse that assumes a fourth
  // column of 0, 0, 0, 1 would fail.
  m.m[3] = 0.25f;  // a projective column too
  KTMATRIX p = m.Inverse() * m, identity;
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(p.m[i], identity.m[i], 1e-5) << "element " << i;
  KTMATRIX t = m.Transpose();
  EXPECT_EQ(t.m[12], m.m[3]);
  EXPECT_EQ(t.m[3], m.m[12]);
}

TEST(ktMath, RotateZeroIsBitExactAndRotationTurnsX) {
  KTMATRIX m;
  m.m[1] = 0.1f + 0.2f;  // a value with rounding in it
  KTMATRIX before = m;
  // Turning by zero must leave every bit as it was, so the comparison is by memory and not by
  // nearness.
  m.RotateZ(0);
  EXPECT_EQ(memcmp(&m, &before, sizeof(m)), 0);
  KTMATRIX r;
  r.RotateZ(kPi / 2);
  KTVEC3 y = Transform(r, {1, 0, 0});
  EXPECT_NEAR(y.x, 0, 1e-6);
  EXPECT_NEAR(y.y, 1, 1e-6);
}

TEST(ktMath, NormalsTangentsAndQuads) {
  KTVEC3 a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), n;
  // The edges (1, 0, 0) and (1, 1, 0) have the cross product (0, 0, 1).
  TriangleNormal(&n, &a, &b, &c);
  EXPECT_FLOAT_EQ(n.z, 1) << "counter-clockwise seen from +z";
  KTVEC3 d(2, 0, 0);
  // All three points lie on the x axis, so the cross product has length zero and cannot be
  // normalised.
  TriangleNormal(&n, &a, &b, &d);
  EXPECT_EQ(n.x, 0);
  EXPECT_EQ(n.y, 0);
  EXPECT_EQ(n.z, 0) << "collinear points give the zero vector";

  KTVEC2 u0(0, 0), u1(1, 0), u2(1, 1);
  KTVEC3 tangent, binormal;
  // The texture edges (1, 0) and (1, 1) have determinant 1, so the tangent is the first edge, (1,
  // 0, 0), and the binormal is the second minus the first, (0, 1, 0).
  AccumulateTangent(&a, &b, &c, &u0, &u1, &u2, &tangent, &binormal);
  EXPECT_FLOAT_EQ(tangent.x, 1);
  EXPECT_FLOAT_EQ(binormal.y, 1);
  KTVEC2 same(0, 0);
  AccumulateTangent(&a, &b, &c, &same, &same, &same, &tangent, &binormal);  // det 0: nothing
  EXPECT_FLOAT_EQ(tangent.x, 1);

  KTVEC3 quad[4], centre(0, 0, 0), ax(1, 0, 0), ay(0, 1, 0);
  // The size counts from the centre to each side, so 2 gives corners at -2 and 2 along the two
  // axes.
  BillboardQuad(quad, &centre, 2, &ax, &ay);
  EXPECT_FLOAT_EQ(quad[0].x, -2);
  EXPECT_FLOAT_EQ(quad[0].y, -2);
  EXPECT_FLOAT_EQ(quad[2].x, 2);
  EXPECT_FLOAT_EQ(quad[1].y, 2);
  EXPECT_FLOAT_EQ(quad[1].x, -2);
  KTVEC3 p1(10, 0, 0), eye(5, 0, 10);
  // The beam runs along x and the eye looks along z, so the strip widens along y. Which side comes
  // first is left open, hence the absolute value.
  BeamQuad(quad, &a, &p1, 1, &eye);
  EXPECT_FLOAT_EQ(std::fabs(quad[0].y), 1) << "the strip is widened across, facing the eye";
  EXPECT_FLOAT_EQ(quad[0].y, -quad[1].y);
  EXPECT_FLOAT_EQ(quad[2].x, 10);
}

TEST(ktMath, SphericalToVectorWrapsAndTerminates) {
  struct {
    float elevation;
    float wantStored;
    float wantSign;
    float wantY;  // radius 1
  } const cases[] = {
      {450, 90, 1, 1},
      {135, 135, -1, 0.70710677f},
      {-540, 180, -1, 0},
      {-360, 0, 1, 0},
      {1e30f, std::fmod(1e30f, 360.0f) > 180 ? std::fmod(1e30f, 360.0f) - 360 : std::fmod(1e30f, 360.0f), 0, 0},
  };
  for (const auto& c : cases) {
    // The first element is both input and output: the elevation is wrapped into the range above
    // -180 up to 180 and stored back. 450 becomes 90, and -540 becomes 180 because -180 itself
    // lies outside the range.
    float angles[3] = {c.elevation, 0, 1};
    KTVEC3 out;
    // The result is -1 once the wrapped elevation has passed the pole, as at 135 or 180, and 1 at
    // 90 or 0. A wantSign of 0 in the table skips this check.
    float sign = SphericalToVector(&out, angles);
    EXPECT_EQ(angles[0], c.wantStored) << c.elevation;
    EXPECT_FALSE(std::signbit(angles[0]) && angles[0] == 0) << c.elevation << ": -0 stored";
    if (c.wantSign != 0) {
      EXPECT_EQ(sign, c.wantSign) << c.elevation;
      EXPECT_NEAR(out.y, c.wantY, 1e-5) << c.elevation;
    }
  }
  float pole[3] = {90, 0, 1};
  KTVEC3 out;
  SphericalToVector(&out, pole);
  EXPECT_NEAR(out.x, 0.001, 1e-7) << "c = 0.001 at the pole";
  float inf[3] = {INFINITY, 0, 1};
  EXPECT_EQ(SphericalToVector(&out, inf), 1);
  EXPECT_TRUE(std::isinf(inf[0])) << "a non-finite elevation is left alone";
  EXPECT_EQ(out.y, 0);
}

// The wrap must match the step-by-step loops wherever they end in reasonable time.
TEST(ktMath, SphericalWrapMatchesStepLoopsBelow2To26) {
  const float samples[] = {180.5f, 181, 359.75f, 360, 540, 721.3f, 12345.678f, 6.7e7f, -180,
                           -181.25f, -720, -1000.5f, -6.7e7f, 0.1f, -0.0f};
  for (float e : samples) {
    // Steps of 360 define the expected value. The samples stop just below 2^26, where the loop
    // already needs about 186000 steps.
    float slow = e;
    while (slow > 180) slow -= 360;
    while (slow <= -180) slow += 360;
    float angles[3] = {e, 0, 1};
    KTVEC3 out;
    SphericalToVector(&out, angles);
    // Compared by bits so that the sign of zero counts: -0.0f needs no step and stays -0, while
    // -720 steps up to +0.
    EXPECT_EQ(memcmp(&angles[0], &slow, 4), 0) << e << " gave " << angles[0] << ", loops " << slow;
  }
}

TEST(ktMath, FVFLayoutOffsetsAndTooManySets) {
  uint8_t vertex[64];
  uint8_t* p[kFVFSlots];
  int s[kFVFSlots];
  ASSERT_TRUE(FVFLayout(0x142, vertex, p, s));  // position | diffuse | one 2-float set
  EXPECT_EQ(p[0], vertex);
  EXPECT_EQ(s[0], 12);
  EXPECT_EQ(p[1], nullptr) << "no normal";
  EXPECT_EQ(p[3], vertex + 12);
  EXPECT_EQ(s[3], 4);
  EXPECT_EQ(p[5], vertex + 16);
  EXPECT_EQ(s[5], 8);
  EXPECT_EQ(FVFSize(0x142), 24);
  // Set sizes from the two-bit codes: set 0 three floats, set 1 one float.
  EXPECT_EQ(FVFSize(0x202 | (1u << 16) | (3u << 18)), 12 + 12 + 4);

  EXPECT_FALSE(FVFLayout(0x902, vertex, p, s)) << "9 sets do not fit the 8 slots";
  // A refused layout clears every slot, so pointers from the successful call above cannot be taken
  // for valid ones.
  for (int i = 0; i < kFVFSlots; ++i) {
    EXPECT_EQ(p[i], nullptr);
    EXPECT_EQ(s[i], 0);
  }
  // 0xF02 asks for 15 texture sets; the size 0 stands for a layout that is refused.
  EXPECT_EQ(FVFSize(0xF02), 0);
}

}  // namespace
