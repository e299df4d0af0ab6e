/*
 * Computes how six kinds of force change a body's velocity or position in one application. Each
 * Apply works in double, rounds each component back to float once, and returns true even when it
 * does nothing. Gravity, Twirl and Rotate measure from Pos plus the followed target, and the last
 * two share Swirl for their sideways direction.
 */
#include "particle/ktForce.h"

#include <cmath>

#include "particle/ktParticleTypes.h"

namespace {

const ktParamSpec kAccSpecs[] = {{"Acc", 3}};
const char* kAccNames[] = {"Acc"};
const ktParamSpec kPushSpecs[] = {{"Acc", 3}, {"Force", 1}};
const char* kPushNames[] = {"Acc", "Force"};
const ktParamSpec kGravitySpecs[] = {{"Pos", 3}, {"GForce", 1}};
const char* kGravityNames[] = {"Pos", "GForce"};
const ktParamSpec kTwirlSpecs[] = {{"Pos", 3}, {"Vec", 3}, {"Force", 1}};
const char* kTwirlNames[] = {"Pos", "Vec", "Force"};
const ktParamSpec kWaveSpecs[] = {{"Vec", 3}, {"Amplify", 1}, {"Frequency", 1}};
const char* kWaveNames[] = {"Vec", "Amplify", "Frequency"};

// The force of `p` and Vec at `vec` about Pos + target, as (normalised offset) x Vec; false
// when the body sits on the centre. `distance` gets the offset's length.
bool Swirl(const float* pos, const float* vec, const double t[3], const float* position,
           double out[3], double* distance) {
  double d[3];
  for (int i = 0; i < 3; ++i) d[i] = double(position[i]) - (double(pos[i]) + t[i]);
  double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  *distance = len;
  // On the centre d stays zero and so does out, which Rotate relies on. An offset of (2, 0, 0)
  // with Vec (0, 1, 0) gives (0, 0, 1).
  if (len > 0)
    for (double& x : d) x /= len;
  out[0] = d[1] * vec[2] - d[2] * vec[1];
  out[1] = d[2] * vec[0] - d[0] * vec[2];
  out[2] = d[0] * vec[1] - d[1] * vec[0];
  return len > 0;
}

// The copy starts with a null target. T is the class that calls, so Rotate needs its own Clone or
// its copy would be a Twirl.
template <typename T>
ktForce* CloneOf(const T* self) {
  T* copy = new T;
  for (size_t i = 0; i < sizeof(self->p) / sizeof(float); ++i) copy->p[i] = self->p[i];
  return copy;
}

}  // namespace

void ktForce::Target(double out[3]) const {
  for (int i = 0; i < 3; ++i) out[i] = target ? target[i] : 0.0;
}

ktForceAcceler::ktForceAcceler() : ktForce(kAccSpecs, kAccNames, 1, p) {}
// Lets Push describe all four floats of p, while Acc names just the first three.
ktForceAcceler::ktForceAcceler(const ktParamSpec* s, const char** n, int count)
    : ktForce(s, n, count, p) {}

bool ktForceAcceler::Apply(float dt, float*, float* velocity, float, float) {
  for (int i = 0; i < 3; ++i) velocity[i] = float(double(velocity[i]) + double(p[i]) * dt);
  return true;
}
ktForce* ktForceAcceler::Clone() { return CloneOf(this); }

ktForcePush::ktForcePush() : ktForceAcceler(kPushSpecs, kPushNames, 2) {}

bool ktForcePush::Apply(float dt, float*, float* velocity, float weight, float) {
  if (weight == 0) return true;
  // Force 10, weight 2 and dt 0.1 give k = 0.5; a weight of 0 would divide by zero here.
  double k = double(p[3]) / weight * dt;
  for (int i = 0; i < 3; ++i) velocity[i] = float(double(velocity[i]) + double(p[i]) * k);
  return true;
}
ktForce* ktForcePush::Clone() { return CloneOf(this); }

ktForceGravity::ktForceGravity() : ktForce(kGravitySpecs, kGravityNames, 2, p) {}

bool ktForceGravity::Apply(float dt, float* position, float* velocity, float weight, float) {
  if (weight == 0) return true;
  double t[3], d[3];
  Target(t);
  for (int i = 0; i < 3; ++i) d[i] = (double(p[i]) + t[i]) - position[i];
  double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  if (d2 == 0) return true;
  // The square root makes d a unit vector. At distance 5, GForce 100 and dt 0.1 give k = 0.08, and
  // the velocity gains 0.08 * 5 = 0.4.
  double k = double(p[3]) / d2 * dt / std::sqrt(d2);
  for (int i = 0; i < 3; ++i) velocity[i] = float(velocity[i] + d[i] * k);
  return true;
}
ktForce* ktForceGravity::Clone() { return CloneOf(this); }

ktForceTwirl::ktForceTwirl() : ktForce(kTwirlSpecs, kTwirlNames, 3, p) {}

bool ktForceTwirl::Apply(float dt, float* position, float* velocity, float weight, float) {
  if (weight == 0) return true;
  double t[3], s[3], distance;
  Target(t);
  // Leaves before the division by distance, which is 0 on the centre.
  if (!Swirl(p, p + 3, t, position, s, &distance)) return true;
  double k = double(p[6]) / distance * dt;
  for (int i = 0; i < 3; ++i) velocity[i] = float(velocity[i] + s[i] * k);
  return true;
}
ktForce* ktForceTwirl::Clone() { return CloneOf(this); }

bool ktForceRotate::Apply(float dt, float* position, float*, float weight, float) {
  if (weight == 0) return true;
  double t[3], s[3], distance;
  Target(t);
  // The result can be ignored: on the centre s is zero and the body stays put. Elsewhere s is
  // scaled by Force dt, 1 for Force 10 and dt 0.1, whatever the distance.
  Swirl(p, p + 3, t, position, s, &distance);
  double k = double(p[6]) * dt;
  for (int i = 0; i < 3; ++i) position[i] = float(position[i] + s[i] * k);
  return true;
}
ktForce* ktForceRotate::Clone() { return CloneOf(this); }

ktForceWave::ktForceWave() : ktForce(kWaveSpecs, kWaveNames, 3, p) {}

bool ktForceWave::Apply(float, float* position, float*, float weight, float time) {
  if (weight == 0) return true;
  // The shifts add up from call to call, so the path depends on how often this runs. Near time
  // 0.157 the default Frequency 10 brings the sine to 1 and k to 0.05.
  double k = double(p[3]) * std::sin(double(p[4]) * time);
  for (int i = 0; i < 3; ++i) position[i] = float(position[i] + double(p[i]) * k);
  return true;
}
ktForce* ktForceWave::Clone() { return CloneOf(this); }

namespace {
using R = ktForceRegister;
const R::Row kForces[] = {
    {"Acc", &R::Make<ktForceAcceler>},     {"Push", &R::Make<ktForcePush>},
    {"Gravity", &R::Make<ktForceGravity>}, {"Twirl", &R::Make<ktForceTwirl>},
    {"Rotate", &R::Make<ktForceRotate>},   {"Wave", &R::Make<ktForceWave>},
};
}  // namespace

ktForceRegister::ktForceRegister() { RegisterAll(); }

// The constructor calls this at program start, and RegisterParticleTypes calls it when the names
// are empty.
void ktForceRegister::RegisterAll() {
  Register(kForces);
  ArmParticleShutdown();
}
