// ktShader: a named material for the fixed-function drawing path: material colours, a fog
// record, lights, the block of automatic matrices and the passes the device draws in turn.
// Materials are made by shader scripts (ktShaderMgr::LoadScript). Main thread only.
#pragma once

#include <cstdint>

#include "core/KTSTR.h"
#include "core/ktList.h"
#include "core/ktMath.h"
#include "render/ktFog.h"
#include "render/ktVLight.h"

class ktShaderMgr;
class ktShaderPass;

// Material flags.
enum : uint32_t {
  kShaderLoaded = 0x1,  // textures and effects loaded; only such materials are animated
  kShaderNoCollide = 0x4,
  kShaderNoBlock = 0x8,
  kShaderNoDraw = 0x10,
  kShaderBump = 0x20,
  kShaderNoCull = 0x40,
  kShaderNoLight = 0x80,
  kShaderNoFog = 0x100,
  kShaderFlat = 0x200,
  kShaderVertexColour = 0x400,
  kShaderMask = 0x1000,
};

class ktShader {
 public:
  ktShaderMgr* owner;
  KTSTR name;
  int index = -1;  // in the owner's list
  int tag;
  uint32_t flags = 0;
  uint32_t matrixMask = 1;       // automatic matrices the device fills
  kt::List<KTMATRIX> matrices;   // indexed by matrix id; 5 to start with
  kt::List<ktVLight> lights;
  ktFog fog;
  float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
  float specular[4] = {1, 1, 1, 1};
  float emission[4] = {0, 0, 0, 0};
  float shininess = 20.0f;
  kt::List<ktShaderPass*> passes;  // owned

  explicit ktShader(ktShaderMgr* owner = nullptr, const char* name = nullptr, int tag = 0);
  ktShader(const ktShader&) = delete;
  ktShader& operator=(const ktShader&) = delete;
  // Deletes the passes and, with an owner, leaves its list and name map.
  virtual ~ktShader();
  // On every pass: true writes depth, false does not.
  virtual void SetDepthWrite(bool enable);
};
