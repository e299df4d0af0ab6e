// The particle layer's globals: the force and emitter registers, filled as the program starts,
// and the facade's shutdown step that empties them.
#include "core/ktIFace.h"
#include "particle/ktEmitter.h"
#include "particle/ktForce.h"
#include "particle/ktParticleTypes.h"

namespace {
void ClearParticleRegisters() {
  g_ForceRegister.Clear();
  g_EmitterRegister.Clear();
}
}  // namespace

void ArmParticleShutdown() { g_ClearParticlesHook = ClearParticleRegisters; }

void RegisterParticleTypes() {
  if (g_ForceRegister.names.count == 0) g_ForceRegister.RegisterAll();
  if (g_EmitterRegister.names.count == 0) g_EmitterRegister.RegisterAll();
  ArmParticleShutdown();
}

ktForceRegister g_ForceRegister;
ktEmitterRegister g_EmitterRegister;

namespace {
// Destroyed before the registers above (same file, built after them): a facade destroyed later
// at exit, in a program that never shut it down, then finds this step disarmed instead of
// emptying registers that are gone.
struct DisarmAtExit {
  ~DisarmAtExit() {
    if (g_ClearParticlesHook == ClearParticleRegisters) g_ClearParticlesHook = nullptr;
  }
} g_disarmAtExit;
}  // namespace
