// ktShaderPass: one pass of a material: which textures it binds, how it blends, tests alpha and
// writes depth, how its texture coordinates are generated and animated, the colour it modulates
// with and, optionally, the effect that draws it. The render device reads these fields when it
// draws with the material; Update animates them. Main thread only.
#pragma once

#include <cstdint>

#include "core/KTSTR.h"
#include "core/ktList.h"
#include "core/ktMath.h"

class ktEffect;
class ktShader;
class ktShaderPass;
class ktTexture;

// One texture layer of a pass.
struct defTex {
  KTSTR file;
  uint32_t handle = 0;   // device texture, 0 until loaded (or when loading failed)
  int texCoordSet = 0;   // 0 = the pass's
  uint32_t flags = 0;    // texture flags it is loaded with (kTex* of render/ktRDevBase.h)

  virtual ~defTex() = default;
  // handle := cache->LoadTexture (file, flags) when the layer names a file.
  virtual void Load(ktTexture* cache);
};

// One texture-coordinate modifier: a kind of the tcMod table and its parameters, padded with
// zeros to the kind's count when the script gives fewer.
struct defTCMod {
  uint32_t kind = 0;
  kt::List<float> params;
};

// Pass flags.
enum : uint32_t {
  kPassAlphaTest = 0x1,
  kPassBlend = 0x2,
  kPassDepthFunc = 0x4,
  kPassNoDepthWrite = 0x8,  // wins over kPassDepthWrite
  kPassDepthWrite = 0x10,
  kPassTCMod = 0x20,        // texMatrix[1] is rebuilt every update
  kPassTCGen = 0x40,
  kPassColour = 0x80,       // colour is the texture factor
  kPassAnimap = 0x200,
  kPassCullBack = 0x10000,
  kPassCullFront = 0x20000,
  kPassCullMask = 0x30000,
  kPassFillMode = 0x40000,
  kPassLineWidth = 0x80000,
  kPassPointSize = 0x100000,
  kPassDepthBias = 0x200000,
  kPassMaterial = 0x800000,  // the pass's own material colours
};

// RGBGen kinds and wave types.
enum : uint32_t { kRGBIdentity = 0, kRGBWave = 1, kRGBVertex = 2, kRGBBump = 3, kRGBToon = 4, kRGBColour = 5 };
enum : uint32_t { kWaveSin = 0, kWaveTriangle, kWaveSquare, kWaveSaw, kWaveInvSaw, kWaveNoise, kWaveProgram, kWaveCount };
// tcMod kinds.
enum : uint32_t { kTCScale = 0, kTCRotate, kTCScroll, kTCStretch, kTCTransform, kTCTurb, kTCCamera, kTCGrow, kTCModCount };

// A wave function: advances the pass's running phase by dt seconds and returns the wave's value
// (not yet clamped).
typedef float (*ktWaveFn)(ktShaderPass* pass, float dt);

class ktShaderPass {
 public:
  ktWaveFn wave = nullptr;  // chosen by the RGBGen wave type; NULL for a type outside the table
  uint32_t flags;
  KTSTR fxScript;           // FXScript
  KTSTR fxFile;             // FXFile
  int effectId;             // -1 = none
  ktEffect* effect;         // of fxScript, owned by the manager's ktEffectMgr
  uint32_t alphaFunc;       // Direct3D 9 compare
  float alphaRef;
  uint32_t alphaRefByte;
  uint32_t blendSrc, blendDst;  // Direct3D 9 blend factors
  uint32_t blendColour;
  uint32_t depthFunc;
  float depthBias;
  uint32_t fillMode;
  float lineWidth, pointSize;
  int tcID;
  uint32_t tcGen;
  KTMATRIX texMatrix[2];        // [1] is rebuilt from the modifiers
  kt::List<defTCMod> tcMods;
  uint32_t rgbGen, waveType;
  float waveBase, waveAmplitude, wavePhase, waveFrequency;  // frequency in radians a second
  float wavePosition;       // running phase
  uint32_t colour;          // written by the wave or RGBGen RGB
  uint32_t waveColour;      // reference colour the wave scales
  uint32_t borderColour;
  float ambient[4], diffuse[4], specular[4], emission[4], shininess;
  uint32_t texFlags;        // flags for layers added later
  uint32_t filter, address;  // Direct3D 9 values; 0 = not set
  uint32_t currentTexture;
  defTex* baseMap;          // borrowed from layers or frames
  defTex* lightMap;         // borrowed from layers
  defTex* bumpMap;
  defTex* specularMap;
  kt::List<defTex*> frames;  // Animap, owned
  float frameClock, frameRate, passClock;
  kt::List<defTex*> layers;  // owned

  ktShaderPass();
  ktShaderPass(const ktShaderPass&) = delete;
  ktShaderPass& operator=(const ktShaderPass&) = delete;
  virtual ~ktShaderPass();

  // Every field to its start value; layers and frames deleted.
  void Reset();
  // Chooses the wave function for a type; an unknown type chooses none.
  void SetWaveType(uint32_t type);
  // Advances the clocks by dt seconds: the wave colour, the modifier matrix (also copied into
  // matrix 19 of the material's block when it holds 20) and the Animap frame.
  void Update(float dt, ktShader* shader);
};
