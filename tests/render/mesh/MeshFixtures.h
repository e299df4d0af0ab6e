// Small meshes for the mesh-algorithm tests and the mesh benchmark: positions and 32-bit
// triangle lists, seeded where they are random.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

struct TestMesh {
  std::vector<float> positions;  // x, y, z per vertex
  std::vector<uint32_t> indices;
  int VertexCount() const { return int(positions.size() / 3); }
  void Vertex(float x, float y, float z) { positions.insert(positions.end(), {x, y, z}); }
  void Face(uint32_t a, uint32_t b, uint32_t c) { indices.insert(indices.end(), {a, b, c}); }
};

// A (w+1) x (h+1) vertex height field over the unit step, heights from a seeded generator; the
// cells listed in `holes` (cell index y * w + x) are left out.
inline TestMesh HeightField(int w, int h, unsigned seed, std::vector<int> holes = {}) {
  TestMesh m;
  srand(seed);
  for (int y = 0; y <= h; ++y)
    for (int x = 0; x <= w; ++x) m.Vertex(float(x), float(rand() % 1000) / 4000.0f, float(y));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool hole = false;
      for (int c : holes) hole |= c == y * w + x;
      if (hole) continue;
      uint32_t a = uint32_t(y * (w + 1) + x), b = a + 1, c = a + uint32_t(w + 1), d = c + 1;
      m.Face(a, c, b);
      m.Face(b, c, d);
    }
  return m;
}

// A closed latitude-longitude sphere: two poles and `rings` rings of `segments` vertices.
inline TestMesh Sphere(int rings, int segments) {
  TestMesh m;
  const double pi = 3.14159265358979323846;
  m.Vertex(0, 1, 0);
  for (int r = 1; r <= rings; ++r) {
    double phi = pi * r / (rings + 1);
    for (int s = 0; s < segments; ++s) {
      double theta = 2 * pi * s / segments;
      m.Vertex(float(std::sin(phi) * std::cos(theta)), float(std::cos(phi)),
               float(std::sin(phi) * std::sin(theta)));
    }
  }
  m.Vertex(0, -1, 0);
  uint32_t south = uint32_t(m.VertexCount() - 1);
  auto at = [&](int r, int s) { return uint32_t(1 + (r - 1) * segments + (s % segments)); };
  for (int s = 0; s < segments; ++s) m.Face(0, at(1, s + 1), at(1, s));
  for (int r = 1; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      m.Face(at(r, s), at(r, s + 1), at(r + 1, s));
      m.Face(at(r, s + 1), at(r + 1, s + 1), at(r + 1, s));
    }
  for (int s = 0; s < segments; ++s) m.Face(south, at(rings, s), at(rings, s + 1));
  return m;
}
