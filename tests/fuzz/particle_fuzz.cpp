// Particle-system files: the chunk lists read into a system (parameters, emitter, forces, nested
// systems) on the recording device, then reset, started, run a few steps and drawn.
#include <memory>

#include "particle/ktParticle.h"
#include "particle/ktParticleTypes.h"
#include "render/ktRDevice.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/render/RecordingDevice.h"

// A file may hold kParticleMaxCount particles (with their buffers some 200 MB under ASan); ASan's
// default 256 MB quarantine of freed memory would put two such inputs in a row over the 256 MB
// limit. A smaller quarantine still catches use after free in what a file builds.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32"; }

namespace {
void CapCounts(ktParticle* s) {
  if (s->count > 4096) s->SetCount(4096);
  for (int i = 0; i < s->children.count; ++i) CapCounts(s->children[i]);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietLog();
  static const bool registered = [] {
    RegisterParticleTypes();
    return true;
  }();
  (void)registered;
  RecordingDevice device;
  g_RDevice.device = &device;
  {
    std::unique_ptr<ktParticle> system(
        LoadParticleData(reinterpret_cast<const char*>(data), size, "fuzz.kps", nullptr));
    if (system) {
      // As a window runs the systems of its "Particle" lines: staggered, reset at an anchor, then
      // updated and drawn every frame (unstaggered too, by the input's length). The count is
      // capped so that each input runs quickly; the arithmetic is the same for every particle.
      CapCounts(system.get());
      const float anchor[3] = {1, 2, 0};
      system->SetStagger(size & 1);
      system->Attach(anchor, nullptr);
      system->Reset();
      system->Start();
      const float eye[3] = {0, 0, -10};
      KTMATRIX view = {};
      view.m[0] = view.m[5] = view.m[10] = view.m[15] = 1;
      for (int step = 0; step < 3; ++step) {
        system->Update(0.1f);
        system->RenderView(eye, &view);
      }
    }
  }
  g_RDevice.device = nullptr;
  return 0;
}
