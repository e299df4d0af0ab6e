/*
 * Replaces each triangle of a mesh that has normals by a curved patch sampled on a triangular
 * grid. TessellatePN sizes the target, derives ten position and six normal control points per
 * triangle, and has EvalPNPatch collapse both nets at each grid point. Texture coordinates and
 * colours are blended directly from the three corners. The grids lie one after another in the
 * target, so vertex and index positions follow from the triangle number.
 */
#include "render/mesh/ktPNTriangles.h"

#include <cstring>

#include "core/ktLog.h"
#include "core/ktMath.h"
#include "render/mesh/ktMeshBase.h"

namespace {

// Not 1/3: the edge control points sit at this fraction, and the pictures depend on it.
const float kThird = 0.3333f;

struct F3 {
  float x, y, z;
};
F3 Load(const float* p) { return {p[0], p[1], p[2]}; }
F3 operator+(F3 a, F3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
F3 operator-(F3 a, F3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
F3 operator*(F3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(F3 a, F3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
F3 Unit(F3 a) {
  KTVEC3 v(a.x, a.y, a.z);
  v.Normalize();
  return {v.x, v.y, v.z};
}
void Store(float* out, F3 a) {
  out[0] = a.x, out[1] = a.y, out[2] = a.z;
}

// The edge tangent from a towards b, projected into the plane of a's normal.
F3 Tangent(F3 pa, F3 pb, F3 na) {
  F3 e = pb - pa;
  // This assumes a unit normal. With e = (3, 0, 4) and na = (0, 0, 1) the dot product is 4 and the
  // tangent is (3, 0, 0).
  return e - na * Dot(e, na);
}

// Na + Nb mirrored at the plane perpendicular to the edge, then unit length.
F3 EdgeNormal(F3 pa, F3 pb, F3 na, F3 nb) {
  F3 m = na + nb;
  F3 e = pb - pa;
  // Corners at the same place give no edge direction, so the mirroring is skipped and the plain
  // sum is used.
  if (Dot(e, e) > 0) {
    F3 d = Unit(e);
    m = m - d * (2 * Dot(m, d));
  }
  return Unit(m);
}

// One barycentric reduction of a triangular net of `degree` (rows of points, point j of row r
// at r(r+1)/2 + j): each point of the lower degree is v a + u b + w c of a point and the two
// below it.
void Reduce(float* net, int degree, float u, float v, float w) {
  for (int r = 0; r < degree; ++r)
    for (int j = 0; j <= r; ++j) {
      // Working in place is fine because row r reads itself and row r + 1, which is not
      // overwritten until the next pass. For r = 1, j = 1 the points are a = 2, b = 4 and c = 5.
      float* a = net + 3 * (r * (r + 1) / 2 + j);
      const float* b = net + 3 * ((r + 1) * (r + 2) / 2 + j);
      const float* c = b + 3;
      for (int k = 0; k < 3; ++k) {
        float sum = v * a[k];
        sum = sum + u * b[k];
        a[k] = sum + w * c[k];
      }
    }
}

}  // namespace

void EvalPNPatch(const float controls[30], const float normals[18], float u, float v, float w,
                 float* position, float* normal) {
  float net[30];
  memcpy(net, controls, sizeof net);
  // Each pass lowers the degree by one until the answer sits in the first point. The copies keep
  // the caller's controls intact. At (0, 1, 0) each pass keeps a, so the result is the first
  // control point, which TessellatePN sets to the second corner.
  for (int degree = 3; degree > 0; --degree) Reduce(net, degree, u, v, w);
  memcpy(position, net, 12);
  float qn[18];
  memcpy(qn, normals, sizeof qn);
  for (int degree = 2; degree > 0; --degree) Reduce(qn, degree, u, v, w);
  Store(normal, Unit(Load(qn)));
}

void ScaleColor(const uint8_t colour[4], uint8_t out[4], float factor) {
  // Truncated, then wrapped rather than clamped: 101 * 0.5 gives 50, and 255 * 1.5 gives 382,
  // stored as 126.
  for (int k = 0; k < 3; ++k) out[k] = uint8_t(int(float(colour[k]) * factor) & 0xFF);
  out[3] = colour[3];
}

bool TessellatePN(ktMeshBase* source, ktMeshBase* target, int level, bool linearNormals) {
  if (!source || !target || !(source->fvf & KTFVF_NORMAL) || level < 0) return false;
  const uint64_t L = uint64_t(level);
  // Level 1 gives 6 vertices and 12 indices, or 4 triangles; level 0 gives one triangle with 3 of
  // each.
  const uint64_t perGridVertices = (L + 2) * (L + 3) / 2;
  const uint64_t perGridIndices = 3 * (L + 1) * (L + 1);
  const uint64_t triangles = source->indexCount / 3;
  const uint64_t vertexTotal = triangles * perGridVertices;
  const uint64_t indexTotal = triangles * perGridIndices;
  // The bound on level also rejects values so large that the 64-bit products above could have
  // wrapped and looked small.
  if (level >= 65536 || vertexTotal >= 0x80000000ull || indexTotal >= 0x80000000ull) {
    Log(255, "TessellatePN: level %d of %u triangles is too large", level,
        unsigned(triangles));
    return false;
  }
  uint32_t fvf = source->fvf;
  if (vertexTotal > 65536) fvf |= kMeshIndex32;  // 16-bit indices would wrap
  if (!target->Create(fvf, uint32_t(vertexTotal), uint32_t(indexTotal))) return false;
  target->Lock(nullptr, nullptr);
  source->Lock(nullptr, nullptr);

  const float s = 1.0f / float(level + 1);
  uint32_t nextVertex = 0, nextIndex = 0;
  for (uint32_t k = 0; uint64_t(k) < triangles; ++k) {
    uint32_t corner[3];
    unsigned char* rec[3];
    for (int c = 0; c < 3; ++c) {
      corner[c] = source->GetIndex(3 * k + uint32_t(c));
      rec[c] = source->VertexData(corner[c]);
    }
    const uint32_t g = nextVertex;
    if (rec[0] && rec[1] && rec[2]) {
      F3 P[3], N[3];
      for (int c = 0; c < 3; ++c) {
        P[c] = Load(reinterpret_cast<const float*>(rec[c] + source->positionOffset));
        N[c] = Load(reinterpret_cast<const float*>(rec[c] + source->normalOffset));
      }
      float K[30], Q[18];
      // Offsets count floats, three per point. The net has corner 1 at its top, corner 0 at the
      // lower left and corner 2 at the lower right, which is what makes v, u and w their weights
      // in Reduce. Q uses the same layout.
      Store(K + 0, P[1]);
      Store(K + 18, P[0]);
      Store(K + 27, P[2]);
      F3 k3 = P[0] + Tangent(P[0], P[1], N[0]) * kThird;
      F3 k1 = P[1] + Tangent(P[1], P[0], N[1]) * kThird;
      F3 k2 = P[1] + Tangent(P[1], P[2], N[1]) * kThird;
      F3 k5 = P[2] + Tangent(P[2], P[1], N[2]) * kThird;
      F3 k7 = P[0] + Tangent(P[0], P[2], N[0]) * kThird;
      F3 k8 = P[2] + Tangent(P[2], P[0], N[2]) * kThird;
      Store(K + 3, k1);
      Store(K + 6, k2);
      Store(K + 9, k3);
      Store(K + 15, k5);
      Store(K + 21, k7);
      Store(K + 24, k8);
      // The centre is the mean of the six edge points moved away from the corner mean by half
      // their difference. In a flat triangle the six add up to twice the corner sum, so 0.5 - 1/6
      // leaves exactly the centroid.
      Store(K + 12, (k1 + k2 + k3 + k5 + k7 + k8) * 0.25f - (P[0] + P[1] + P[2]) * (1.0f / 6));
      Store(Q + 0, N[1]);
      Store(Q + 9, N[0]);
      Store(Q + 15, N[2]);
      Store(Q + 3, EdgeNormal(P[0], P[1], N[0], N[1]));
      Store(Q + 6, EdgeNormal(P[1], P[2], N[1], N[2]));
      Store(Q + 12, EdgeNormal(P[0], P[2], N[0], N[2]));

      uint32_t at = g;
      for (int r = 0; r <= level + 1; ++r) {
        // Row 0 is corner 1 alone; along a row weight passes from u to w. At level 1, row 1
        // samples (0.5, 0.5, 0) and (0, 0.5, 0.5).
        const float v = 1 - float(r) * s;
        float u = float(r) * s;
        float w = 1 - u - v;
        for (int j = 0; j <= r; ++j, ++at) {
          unsigned char* out = target->VertexData(at);
          float position[3], normal[3];
          EvalPNPatch(K, Q, u, v, w, position, normal);
          if (linearNormals) Store(normal, Unit(N[0] * u + N[1] * v + N[2] * w));
          memcpy(out + target->positionOffset, position, 12);
          memcpy(out + target->normalOffset, normal, 12);
          for (int t = 0; t < target->texCount; ++t) {
            // The target's offsets also serve for the source records, since both formats agree
            // apart from the index-size flag.
            const uint32_t off = target->texOffset[t];
            for (int f = 0; f < target->texSize[t] / 4; ++f) {
              float c[3];
              for (int i = 0; i < 3; ++i) memcpy(&c[i], rec[i] + off + 4 * f, 4);
              float value = u * c[0] + v * c[1] + w * c[2];
              memcpy(out + off + 4 * f, &value, 4);
            }
          }
          if (target->mask & kMeshDiffuse) {
            uint8_t c0[4], c1[4], c2[4], a[4], b[4], c[4], sum[4];
            memcpy(c0, rec[0] + target->diffuseOffset, 4);
            memcpy(c1, rec[1] + target->diffuseOffset, 4);
            memcpy(c2, rec[2] + target->diffuseOffset, 4);
            // Each share is truncated before adding: three corners of 101 at (0.5, 0.25, 0.25)
            // give 50 + 25 + 25 = 100. The fourth byte comes from the first corner unblended.
            ScaleColor(c1, b, v);
            ScaleColor(c0, a, u);
            ScaleColor(c2, c, w);
            for (int i = 0; i < 3; ++i) sum[i] = uint8_t(a[i] + b[i] + c[i]);
            sum[3] = c0[3];
            memcpy(out + target->diffuseOffset, sum, 4);
          }
          u -= s;
          w += s;
        }
      }
    } else {
      Log(255, "TessellatePN: triangle %u names a vertex that does not exist", k);
    }
    // Advances for a skipped triangle too, so later grids and the index total still agree with the
    // sizes given to Create.
    nextVertex = g + uint32_t(perGridVertices);
    for (int r = 0; r <= level; ++r) {
      uint32_t a = g + uint32_t(uint64_t(r) * (r + 1) / 2);
      uint32_t b = g + uint32_t(uint64_t(r + 1) * (r + 2) / 2);
      // Zigzags between row r (a) and row r + 1 (b), moving b on even steps and a on odd ones. For
      // r = 1 and g = 0 this gives (3, 1, 4), (4, 1, 2), (4, 2, 5).
      for (int t = 0; t <= 2 * r; ++t) {
        uint32_t n = (t % 2 == 0) ? b + 1 : a + 1;
        target->SetIndex(nextIndex++, b);
        target->SetIndex(nextIndex++, a);
        target->SetIndex(nextIndex++, n);
        if (t % 2 == 0) b = n;
        else a = n;
      }
    }
  }
  source->Unlock();
  target->Unlock();
  return true;
}
