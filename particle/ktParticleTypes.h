// Registration of the particle layer's force and emitter types. The registers fill themselves
// as the program starts and arm the facade's shutdown step (g_ClearParticlesHook), which
// empties them; RegisterParticleTypes fills them again after such a shutdown.
#pragma once

void RegisterParticleTypes();
// Arms g_ClearParticlesHook; each register's RegisterAll calls it.
void ArmParticleShutdown();
