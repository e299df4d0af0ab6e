#include "render/ktShaderPass.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/ktShader.h"
#include "render/ktTexture.h"

namespace {

const float kTwoPi = 6.2831855f;
const double kTwoPiWide = 6.2831854820251465;  // the single-precision 2 pi, widened
const float kPi = 3.1415927f;
const float kInvPi = 0.31830987f;

void SetColour4(float out[4], float a, float b, float c, float d) {
  out[0] = a, out[1] = b, out[2] = c, out[3] = d;
}

// The periodic waves share one running phase: it advances by w dt and loses one turn once it
// passes 2 pi; x is its place within the turn.
double AdvancePhase(ktShaderPass* p, float dt) {
  p->wavePosition += p->waveFrequency * dt;
  if (p->wavePosition > kTwoPi) p->wavePosition -= kTwoPi;
  return std::fmod(static_cast<double>(p->wavePosition), kTwoPiWide);
}

float Level(ktShaderPass* p, float shape) { return p->waveBase + p->waveAmplitude * shape; }

float WaveSin(ktShaderPass* p, float dt) {
  AdvancePhase(p, dt);
  return Level(p, std::sin(p->wavePosition));
}
float WaveTriangle(ktShaderPass* p, float dt) {
  double x = AdvancePhase(p, dt);
  return Level(p, static_cast<float>(2.0 * std::fabs(x - kPi) * kInvPi - 1.0));
}
float WaveSquare(ktShaderPass* p, float dt) { return Level(p, AdvancePhase(p, dt) < kPi ? 1.0f : -1.0f); }
float WaveSaw(ktShaderPass* p, float dt) {
  return Level(p, static_cast<float>(AdvancePhase(p, dt) * kInvPi - 1.0));
}
float WaveInvSaw(ktShaderPass* p, float dt) {
  return Level(p, static_cast<float>(1.0 - AdvancePhase(p, dt) * kInvPi));
}
float WaveNoise(ktShaderPass* p, float) {
  return Level(p, static_cast<float>(rand() % 32766) * 6.103702e-05f - 1.0f);
}
// Attack (base), hold (amplitude) and release (phase) in seconds, repeating. A period that is
// not positive has no ramp to run: the level stays full and the clock at 0.
float WaveProgram(ktShaderPass* p, float dt) {
  const float attack = p->waveBase, hold = p->waveAmplitude, release = p->wavePhase;
  const float period = attack + hold + release;
  if (!(period > 0)) return 1.0f;
  float r = std::fmod(p->wavePosition + dt, period);
  if (!std::isfinite(r)) r = 0;
  p->wavePosition = r;
  if (attack > 0 && r < attack) return r / attack;
  if (r < attack + hold) return 1.0f;
  if (release > 0) return 1.0f - (r - attack - hold) / release;
  return 1.0f;
}

const ktWaveFn kWaves[kWaveCount] = {WaveSin, WaveTriangle, WaveSquare, WaveSaw,
                                     WaveInvSaw, WaveNoise, WaveProgram};

// this x S(x, y, 1): every row, the translation row included, scaled column by column.
void ScaleXY(KTMATRIX* m, float x, float y) {
  for (int row = 0; row < 4; ++row) {
    m->m[4 * row] *= x;
    m->m[4 * row + 1] *= y;
  }
}

float Param(const defTCMod& mod, int i) { return i < mod.params.count ? mod.params[i] : 0.0f; }

// The modifier matrix at clock t, built about the texture centre.
KTMATRIX ModifierMatrix(const kt::List<defTCMod>& mods, float t) {
  KTMATRIX m;
  m[12] = -0.5f, m[13] = -0.5f;
  for (int i = 0; i < mods.count; ++i) {
    const defTCMod& mod = mods[i];
    auto p = [&](int k) { return Param(mod, k); };
    switch (mod.kind) {
      case kTCScale:
        ScaleXY(&m, p(0), p(1));
        break;
      case kTCRotate:
        m.RotateZ(p(0) * t);
        break;
      case kTCScroll:
        m[12] += p(0) * t, m[13] += p(1) * t;
        break;
      case kTCStretch: {
        float s = std::sin(p(0) * t);
        ScaleXY(&m, p(1) + p(3) * s, p(2) + p(4) * s);
        break;
      }
      case kTCTransform: {
        float s = std::sin(p(0) * t);
        m[12] += p(1) * p(2) * s, m[13] += p(1) * p(3) * s;
        break;
      }
      case kTCTurb:
        ScaleXY(&m, 1 + p(4) * (p(0) + p(1) * std::sin(p(3) * t)),
                1 + p(4) * (p(0) + p(1) * std::sin(p(2) + p(3) * t)));
        break;
      case kTCGrow: {
        // With no period there is nothing to take away: the growth stays at 1 + p0.
        float g = 1 + p(0);
        if (p(1) != 0) g += p(1) - std::fmod(p(2) * t, p(1));
        ScaleXY(&m, g, g);
        break;
      }
      default:  // Camera, and kinds outside the table
        break;
    }
  }
  m[12] += 0.5f, m[13] += 0.5f;
  return m;
}

// Frame shown at frame clock `clock` of `count` frames; a clock past the last frame wraps and
// restarts at 0, one that is not finite counts as 0. Taken in double, so no clock converts to an
// int out of range.
int AnimapFrame(float* clock, int count) {
  double c = *clock;
  if (!std::isfinite(c) || c <= -1) {
    *clock = 0;
    return 0;
  }
  if (c < 0) return 0;
  if (c >= count) {
    *clock = 0;
    return static_cast<int>(std::fmod(c, static_cast<double>(count)));
  }
  return static_cast<int>(c);
}

}  // namespace

void defTex::Load(ktTexture* cache) {
  if (cache && file.text && *file.text) handle = static_cast<uint32_t>(cache->LoadTexture(file.text, flags));
}

ktShaderPass::ktShaderPass() { Reset(); }

ktShaderPass::~ktShaderPass() {
  frames.DeleteAll();
  layers.DeleteAll();
}

void ktShaderPass::Reset() {
  flags = kPassDepthWrite | kPassCullBack;
  fxScript = nullptr;
  fxFile = nullptr;
  effectId = -1;
  effect = nullptr;
  alphaFunc = 8;
  alphaRef = 0;
  alphaRefByte = 0;
  blendSrc = blendDst = 2;
  blendColour = 0xFFFFFFFF;
  depthFunc = 4;
  depthBias = 0;
  fillMode = 3;
  lineWidth = pointSize = 1.0f;
  tcID = 0;
  tcGen = 0;
  texMatrix[0] = texMatrix[1] = KTMATRIX();
  tcMods.SetSize(0);
  rgbGen = kRGBIdentity;
  SetWaveType(kWaveSquare);
  waveBase = waveAmplitude = 0.5f;
  wavePhase = 0;
  waveFrequency = 1.0f;
  wavePosition = 0;
  colour = waveColour = 0xFFFFFFFF;
  borderColour = 0;
  SetColour4(ambient, 0.2f, 0.2f, 0.2f, 1.0f);
  SetColour4(diffuse, 0.8f, 0.8f, 0.8f, 1.0f);
  SetColour4(specular, 1, 1, 1, 1);
  SetColour4(emission, 1, 1, 1, 1);
  shininess = 20.0f;
  texFlags = 0x3;
  filter = address = 0;
  currentTexture = 0;
  baseMap = lightMap = bumpMap = specularMap = nullptr;
  frames.DeleteAll();
  frameClock = 0;
  frameRate = 1.0f;
  passClock = 0;
  layers.DeleteAll();
}

void ktShaderPass::SetWaveType(uint32_t type) {
  waveType = type;
  wave = type < kWaveCount ? kWaves[type] : nullptr;
}

void ktShaderPass::Update(float dt, ktShader* shader) {
  passClock += dt;
  if (rgbGen == kRGBWave && wave) {
    float v = wave(this, dt);
    if (!(v > 0)) v = 0;  // NaN too
    if (v > 1) v = 1;
    uint32_t c = 0;
    for (int shift = 0; shift < 32; shift += 8)
      c |= static_cast<uint32_t>(static_cast<float>((waveColour >> shift) & 0xFF) * v) << shift;
    colour = c;
  }
  if (flags & kPassTCMod) {
    texMatrix[1] = ModifierMatrix(tcMods, passClock);
    if (shader && shader->matrices.count >= 20) shader->matrices[19] = texMatrix[1];
  }
  if ((flags & kPassAnimap) && frames.count > 0) {
    frameClock += frameRate * dt;
    baseMap = frames[AnimapFrame(&frameClock, frames.count)];
    currentTexture = baseMap ? baseMap->handle : 0;
  }
}
