// Particle updates: 16,384 particles (the most 16-bit indices allow), staggered, dt 1/60, a
// fixed seed, for points and lines with no forces and with all six. Prints microseconds per
// Update (FillBuffers included) and allocations per update; asserts nothing.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "particle/ktEmitter.h"
#include "particle/ktForce.h"
#include "particle/ktParticle.h"
#include "render/ktRDevice.h"
#include "tests/particle/CountingNew.h"
#include "tests/render/RecordingDevice.h"


int main() {
  RecordingDevice device;  // memory meshes; records nothing on the update path
  g_RDevice.device = &device;
  g_countNew = true;
  for (int mode = 0; mode < 2; ++mode)
    for (int withForces = 0; withForces < 2; ++withForces) {
      ktParticle s;
      s.SetProperty(4, mode ? "1" : "0");
      s.SetProperty(8, "1000");
      s.SetProperty(9, "2");
      s.SetProperty(10, "1");
      s.SetProperty(11, "2");
      s.SetProperty(12, "1");
      s.SetProperty(14, "90");
      s.SetProperty(16, "360");
      s.SetProperty(17, "0.1");
      s.SetProperty(20, "1");
      s.SetStagger(true);
      s.SetEmitter(new ktEmitterSphere);
      if (withForces)
        for (const char* f : {"Acc", "Push", "Gravity", "Twirl", "Rotate", "Wave"})
          s.forces.Add(g_ForceRegister.Create(f));
      srand(2026);
      s.SetProperty(6, "16384");
      const int updates = 300;
      long before = g_newCount;
      auto t0 = std::chrono::steady_clock::now();
      for (int i = 0; i < updates; ++i) s.Update(1.0f / 60);
      double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                      .count() / updates;
      printf("particles=16384 mode=%s forces=%d update_us=%.0f allocations_per_update=%.2f\n",
             mode ? "lines" : "points", withForces ? 6 : 0, us,
             double(g_newCount - before) / updates);
    }
  g_RDevice.device = nullptr;
  return 0;
}
