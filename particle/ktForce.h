// Forces act on one moving body (a particle, or a whole particle system) per application. Each
// is a small object with named float parameters, made by type name through g_ForceRegister and
// saved as its type name followed by its parameters.
#pragma once

#include "core/ktRegister.h"
#include "particle/ktValue.h"

class ktForce : public ktParamValue {
 public:
  const float* target = nullptr;  // a position the force follows (not owned); NULL: the origin

  // Changes the body's position or velocity; weight is the body's factor, time its age.
  virtual bool Apply(float dt, float* position, float* velocity, float weight, float time) = 0;
  // The same type and parameters, no target.
  virtual ktForce* Clone() = 0;

 protected:
  using ktParamValue::ktParamValue;
  // The target's position, (0, 0, 0) without one.
  void Target(double out[3]) const;
};

// velocity += Acc dt.
class ktForceAcceler : public ktForce {
 public:
  float p[4] = {0, -1, 0, 10};  // Acc; Push adds Force
  ktForceAcceler();
  const char* GetTypeName() override { return "Acc"; }
  bool Apply(float dt, float* position, float* velocity, float weight, float time) override;
  ktForce* Clone() override;

 protected:
  ktForceAcceler(const ktParamSpec* specs, const char** names, int count);
};

// velocity += Acc Force / weight dt; nothing at weight 0.
class ktForcePush : public ktForceAcceler {
 public:
  ktForcePush();
  const char* GetTypeName() override { return "Push"; }
  bool Apply(float dt, float* position, float* velocity, float weight, float time) override;
  ktForce* Clone() override;
};

// A pull towards Pos (+ target) of GForce / distance²; the weight only switches it off at 0.
class ktForceGravity : public ktForce {
 public:
  float p[4] = {0, 0, 0, 100};  // Pos, GForce
  ktForceGravity();
  const char* GetTypeName() override { return "Gravity"; }
  bool Apply(float dt, float* position, float* velocity, float weight, float time) override;
  ktForce* Clone() override;
};

// Twirl: velocity += (n x Vec) Force / |d| dt around Pos. Rotate: position += (n x Vec) Force dt,
// without fall-off.
class ktForceTwirl : public ktForce {
 public:
  float p[7] = {0, 0, 0, 0, 1, 0, 10};  // Pos, Vec, Force
  ktForceTwirl();
  const char* GetTypeName() override { return "Twirl"; }
  bool Apply(float dt, float* position, float* velocity, float weight, float time) override;
  ktForce* Clone() override;
};

// The parameters of Twirl, moving the position instead.
class ktForceRotate : public ktForceTwirl {
 public:
  const char* GetTypeName() override { return "Rotate"; }
  bool Apply(float dt, float* position, float* velocity, float weight, float time) override;
  ktForce* Clone() override;
};

// position += Vec Amplify sin(Frequency time) on every application, without dt.
class ktForceWave : public ktForce {
 public:
  float p[5] = {1, 0, 0, 0.05f, 10};  // Vec, Amplify, Frequency
  ktForceWave();
  const char* GetTypeName() override { return "Wave"; }
  bool Apply(float dt, float* position, float* velocity, float weight, float time) override;
  ktForce* Clone() override;
};

typedef ktForce* (*ktForceFactory)();

// Type names (exact) to factories of forces with their defaults; Create(name) makes one, NULL
// for a name not registered, and Clear forgets every name.
class ktForceRegister : public ktRegister<ktForceFactory> {
 public:
  ktForceRegister();
  virtual ~ktForceRegister() = default;
  // Registers the six forces (again, after Clear) and arms the facade's shutdown step that
  // clears them.
  void RegisterAll();
};

extern ktForceRegister g_ForceRegister;
