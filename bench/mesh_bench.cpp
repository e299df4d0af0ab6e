// Progressive meshes on seeded height fields of about 1k, 10k and 100k triangles: the build
// (AddFaces plus ComputeProgress, median of several runs), the cost of switching the vertex
// budget (GetLOD) and ktMesh::ComputeLOD(5). Prints one line per mesh; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/ktIFace.h"
#include "render/mesh/ktMesh.h"
#include "render/mesh/ktMeshBase.h"
#include "render/mesh/ktProgressiveMesh.h"
#include "tests/render/mesh/MeshFixtures.h"

namespace {

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Takes its own copy, so sorting leaves the caller's samples in run order. The vector must not be
// empty; an even count yields the upper of the two middle values.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Run(int w, int h, int runs) {
  using clock = std::chrono::steady_clock;
  TestMesh m = HeightField(w, h, 2026);
  const int V = m.VertexCount();
  const int faces = int(m.indices.size() / 3);
  std::vector<double> add, progress, build;
  ktProgressiveMesh* kept = nullptr;
  for (int r = 0; r < runs; ++r) {
    // Each run builds from an empty mesh, so no run starts from an earlier one's collapsed state.
    auto* pm = new ktProgressiveMesh;
    auto t0 = clock::now();
    pm->AddVertices(m.positions.data(), V, 12);
    pm->AddFaces(m.indices.data(), int(m.indices.size()), 4);
    auto t1 = clock::now();
    pm->ComputeProgress();
    auto t2 = clock::now();
    add.push_back(Ms(t0, t1));
    progress.push_back(Ms(t1, t2));
    build.push_back(Ms(t0, t2));
    // Freed outside the timed spans; the last build survives the loop for the GetLOD timings.
    delete kept;
    kept = pm;
  }
  printf("faces=%d build_ms=%.1f vertices=%d add_faces_ms=%.1f compute_progress_ms=%.1f", faces,
         Median(build), V, Median(add), Median(progress));
  // Room for the full index list, the most any budget can need.
  std::vector<int> out(m.indices.size());
  for (int percent : {50, 25, 10, 1}) {
    // Integer division rounds down: 1% of 552 vertices is 5. The floor of 1 keeps a tiny mesh from
    // asking for zero.
    const int n = std::max(1, V * percent / 100);
    const int reps = 20;
    auto t0 = clock::now();
    int written = 0;
    for (int i = 0; i < reps; ++i) written = kept->GetLOD(out.data(), n);
    // Total milliseconds become microseconds per call: 4 ms over 20 calls is 200 us, or 5000 calls
    // a second.
    double us = Ms(t0, clock::now()) * 1000 / reps;
    printf(" lod%d%%_us=%.0f(%d faces, %.0f/s)", percent, us, written / 3, 1e6 / us);
  }
  delete kept;
  ktMesh mesh;
  auto* sub = new ktMeshBase;
  sub->Create(0x002 | 0x2000, uint32_t(V), uint32_t(m.indices.size()));
  void *v = nullptr, *i = nullptr;
  sub->Lock(&v, &i);
  memcpy(v, m.positions.data(), m.positions.size() * 4);
  memcpy(i, m.indices.data(), m.indices.size() * 4);
  sub->Unlock();
  mesh.AddMesh(sub);
  // Starts after the buffers are filled, so the figure covers ComputeLOD alone.
  auto t0 = clock::now();
  mesh.ComputeLOD(5, nullptr);
  printf(" compute_lod5_ms=%.1f\n", Ms(t0, clock::now()));
  // Shows each mesh's line before the next, longer run, even through a pipe.
  fflush(stdout);
}

}  // namespace

int main() {
  // Each grid cell gives two triangles: 23 x 22 x 2 = 1,012.
  Run(23, 22, 5);    // 1,012 triangles
  Run(71, 71, 5);    // 10,082 triangles
  Run(224, 223, 3);  // 224 x 225 vertices: 99,904 triangles
  return 0;
}
