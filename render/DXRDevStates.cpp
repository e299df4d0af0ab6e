// DXRDev: matrices, texture stages and samplers, render states, clipping, lights, fog and
// material. Each operation is an immediate translation into Direct3D calls; only the matrices,
// the clip-plane mask and the fog record are kept here.
#include <cmath>
#include <cstring>
#include <new>

#include "render/DXRDev.h"
#include "render/mesh/DXMesh.h"
#include "render/DXShader.h"
#include "render/ktVLight.h"

namespace {

// For render states that hold floats: the bits are kept, so 1.0f becomes 0x3F800000, where a cast
// would give 1.
DWORD FloatBits(float f) {
  DWORD d;
  memcpy(&d, &f, sizeof(d));
  return d;
}

DWORD Bool(bool b) { return b ? TRUE : FALSE; }

// The setters below drop stages outside 0 to 7, so their callers need no test of their own.
bool ValidStage(int stage) { return stage >= 0 && stage < 8; }

// Element order is red, green, blue, alpha.
D3DCOLORVALUE ColourValue(const float c[4]) { return D3DCOLORVALUE{c[0], c[1], c[2], c[3]}; }

}  // namespace

// Without a device this does nothing, which is why callers that only set states do not test for
// one.
void DXRDev::SetRS(D3DRENDERSTATETYPE state, DWORD value) {
  if (device) device->SetRenderState(state, value);
}

void DXRDev::SetTSS(int stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  if (device && ValidStage(stage)) device->SetTextureStageState(DWORD(stage), type, value);
}

// The range check also shuts out the vertex texture samplers, whose Direct3D numbers start at 257.
void DXRDev::SetSS(int stage, D3DSAMPLERSTATETYPE type, DWORD value) {
  if (device && ValidStage(stage)) device->SetSamplerState(DWORD(stage), type, value);
}

void DXRDev::SetTransformOf(D3DTRANSFORMSTATETYPE state, const KTMATRIX* m) {
  // KTMATRIX and D3DMATRIX share the row-vector layout: sent as it is.
  static_assert(sizeof(KTMATRIX::m) == sizeof(D3DMATRIX), "matrix layouts differ");
  // From here on m is read, so it must not be null when a device exists.
  if (!device) return;
  D3DMATRIX d;
  memcpy(&d, m->m, sizeof(d));
  device->SetTransform(state, &d);
}

// --- Matrices: the mirror first (with its cache bits), then the device ---

void DXRDev::SetProjection(const KTMATRIX* m) {
  // The device is sent the mirror and not m, so the two agree after the call. The view and world
  // setters below work the same way.
  StoreProjection(m);
  SetTransformOf(D3DTS_PROJECTION, &projection);
}

void DXRDev::SetPerspective(float fovDegrees, float aspect, float zNear, float zFar) {
  StorePerspective(fovDegrees, aspect, zNear, zFar);
  SetTransformOf(D3DTS_PROJECTION, &projection);
}

// Resets world, view and the texture matrix of stage 0 so that the projection alone places the
// vertices. The former matrices are not saved: set them again before drawing in 3D.
void DXRDev::SetProjection2D(const KTMATRIX* m) {
  SetProjection(m);
  SetWorldIdentity();
  SetViewIdentity();
  SetTextureMatrixIdentity(0);
}

void DXRDev::SetOrtho2D(float width, float height, float zNear, float zFar) {
  KTMATRIX p;
  // The plane spans 0 to width and height to 0, so vertices are given in the same units as width
  // and height.
  MatrixOrtho(&p, 0, width, height, 0, zNear, zFar);
  SetProjection2D(&p);
}

void DXRDev::SetViewIdentity() {
  StoreViewIdentity();
  SetTransformOf(D3DTS_VIEW, &view);
}

void DXRDev::SetView(const KTMATRIX* m) {
  StoreView(m);
  SetTransformOf(D3DTS_VIEW, &view);
}

// The product is formed in the mirror and sent whole; the device never multiplies by itself, so
// the two cannot drift apart.
void DXRDev::MultiplyView(const KTMATRIX* m) {
  StoreMultiplyView(m);
  SetTransformOf(D3DTS_VIEW, &view);
}

void DXRDev::SetWorldIdentity() {
  StoreWorldIdentity();
  SetTransformOf(D3DTS_WORLD, &world);
}

void DXRDev::SetWorld(const KTMATRIX* m) {
  StoreWorld(m);
  SetTransformOf(D3DTS_WORLD, &world);
}

void DXRDev::MultiplyWorld(const KTMATRIX* m) {
  StoreMultiplyWorld(m);
  SetTransformOf(D3DTS_WORLD, &world);
}

// The transform is also switched off, so the mesh's coordinates reach the sampler untouched.
void DXRDev::SetTextureMatrixIdentity(int stage) {
  if (!ValidStage(stage)) return;
  textureMatrix[stage] = KTMATRIX();
  SetTransformOf(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + stage), &textureMatrix[stage]);
  SetTSS(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

void DXRDev::SetTextureMatrix(const KTMATRIX* m, int stage) {
  if (!ValidStage(stage)) return;
  textureMatrix[stage] = *m;
  // The stage yields four components and divides by the fourth. BeginTexLayer asks for two or
  // three components instead and sends its matrix past this mirror.
  SetTSS(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT4 | D3DTTFF_PROJECTED);
  SetTransformOf(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + stage), &textureMatrix[stage]);
}

void DXRDev::MultiplyTextureMatrix(const KTMATRIX* m, int stage) {
  if (!ValidStage(stage)) return;
  // With row vectors the left factor acts first: coordinates go through m and then through the
  // matrix already there.
  textureMatrix[stage] = *m * textureMatrix[stage];
  SetTSS(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT4 | D3DTTFF_PROJECTED);
  SetTransformOf(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + stage), &textureMatrix[stage]);
}

// --- Texture-coordinate generation, stage 0 ---

void DXRDev::TexGenOff() { TexGen(0, D3DTTFF_DISABLE); }
void DXRDev::TexGenSphereMap() { TexGen(D3DTSS_TCI_SPHEREMAP, D3DTTFF_COUNT3); }
void DXRDev::TexGenPosition() { TexGen(D3DTSS_TCI_CAMERASPACEPOSITION, D3DTTFF_COUNT3); }
void DXRDev::TexGenReflection() { TexGen(D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, D3DTTFF_COUNT3); }
void DXRDev::TexGenNormal() { TexGen(D3DTSS_TCI_CAMERASPACENORMAL, D3DTTFF_COUNT3); }

// Stage 0 only. No matrix is set here: with COUNT3 the generated coordinates go through whatever
// texture matrix the stage now holds.
void DXRDev::TexGen(DWORD index, DWORD transformFlags) {
  SetTSS(0, D3DTSS_TEXCOORDINDEX, index);
  SetTSS(0, D3DTSS_TEXTURETRANSFORMFLAGS, transformFlags);
}

// The input is the position in camera space, so m must lead from there to texture space; the
// result is divided by its fourth component. Clamping keeps the image from repeating outside 0 to
// 1, and TexGenOff does not undo it.
void DXRDev::TexGenProjective(const KTMATRIX* m) {
  SetSS(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  SetSS(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  SetSS(0, D3DSAMP_ADDRESSW, D3DTADDRESS_CLAMP);
  SetTSS(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  SetTSS(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT4 | D3DTTFF_PROJECTED);
  SetTransformOf(D3DTS_TEXTURE0, m);  // the texture-matrix mirror keeps its value
}

// --- Stages and samplers: values pass through unchanged ---

void DXRDev::SetTexFilter(uint32_t filter, int stage) {
  SetSS(stage, D3DSAMP_MAGFILTER, filter);
  SetSS(stage, D3DSAMP_MINFILTER, filter);
  SetSS(stage, D3DSAMP_MIPFILTER, filter);
}

void DXRDev::SetTexAddress(uint32_t mode, int stage) {
  SetSS(stage, D3DSAMP_ADDRESSU, mode);
  SetSS(stage, D3DSAMP_ADDRESSV, mode);
  SetSS(stage, D3DSAMP_ADDRESSW, mode);
}

void DXRDev::SetBorderColor(uint32_t colour, int stage) { SetSS(stage, D3DSAMP_BORDERCOLOR, colour); }

// Sets the colour half of a stage; the alpha half has its own operation and arguments, set by
// SetAlphaOp.
void DXRDev::SetColorOp(int stage, uint32_t op, uint32_t arg1, uint32_t arg2) {
  SetStageOp(stage, D3DTSS_COLOROP, op, arg1, arg2);
}

void DXRDev::SetAlphaOp(int stage, uint32_t op, uint32_t arg1, uint32_t arg2) {
  SetStageOp(stage, D3DTSS_ALPHAOP, op, arg1, arg2);
}

// The operation's state is followed by its two argument states.
static_assert(D3DTSS_COLORARG1 == D3DTSS_COLOROP + 1 && D3DTSS_COLORARG2 == D3DTSS_COLOROP + 2 &&
                  D3DTSS_ALPHAARG1 == D3DTSS_ALPHAOP + 1 && D3DTSS_ALPHAARG2 == D3DTSS_ALPHAOP + 2,
              "stage states out of order");
// For the colour operation this writes states 1, 2 and 3, for alpha 4, 5 and 6.
void DXRDev::SetStageOp(int stage, D3DTEXTURESTAGESTATETYPE opState, uint32_t op, uint32_t arg1,
                        uint32_t arg2) {
  SetTSS(stage, opState, op);
  SetTSS(stage, D3DTEXTURESTAGESTATETYPE(opState + 1), arg1);
  SetTSS(stage, D3DTEXTURESTAGESTATETYPE(opState + 2), arg2);
}

// Disabling the colour operation also ends the chain here: Direct3D does not run the stages after
// it.
void DXRDev::DisableStage(int stage) {
  SetTSS(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
  SetTSS(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// One value shared by the stages that read D3DTA_TFACTOR; BeginPass overwrites it for a pass with
// kPassColour.
void DXRDev::SetTextureFactor(uint32_t colour) { SetRS(D3DRS_TEXTUREFACTOR, colour); }

// The low half of index picks a coordinate set; the high half may carry a D3DTSS_TCI generation
// mode.
void DXRDev::SetTexCoordIndex(int stage, uint32_t index) {
  SetTSS(stage, D3DTSS_TEXCOORDINDEX, index);
}

// --- Render states ---

void DXRDev::SetViewport(int x, int y, int width, int height) {
  if (!device) return;
  // The depth range is fixed at 0 to 1. Negative values must not come in: as a DWORD, -1 becomes
  // 4294967295.
  D3DVIEWPORT9 vp = {DWORD(x), DWORD(y), DWORD(width), DWORD(height), 0.0f, 1.0f};
  device->SetViewport(&vp);
}

// One bit per channel, red 1, green 2, blue 4 and alpha 8: 0xF writes all four and 0 none.
void DXRDev::SetColorWrite(uint32_t mask) { SetRS(D3DRS_COLORWRITEENABLE, mask); }

void DXRDev::SetPolyMode(int mode) {
  // Modes 1 and 2 leave the shade mode alone; 3 to 5 set it and return to solid filling. Other
  // values change nothing.
  switch (mode) {
    case 1: SetRS(D3DRS_FILLMODE, D3DFILL_POINT); break;
    case 2: SetRS(D3DRS_FILLMODE, D3DFILL_WIREFRAME); break;
    case 3:
      SetRS(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
      SetRS(D3DRS_FILLMODE, D3DFILL_SOLID);
      break;
    case 4:
      SetRS(D3DRS_SHADEMODE, D3DSHADE_FLAT);
      SetRS(D3DRS_FILLMODE, D3DFILL_SOLID);
      break;
    case 5:
      SetRS(D3DRS_SHADEMODE, D3DSHADE_PHONG);
      SetRS(D3DRS_FILLMODE, D3DFILL_SOLID);
      break;
    default: break;
  }
}

void DXRDev::EnableAlphaTest(bool enable) { SetRS(D3DRS_ALPHATESTENABLE, Bool(enable)); }

// Also switches the test on. A pixel passes when its alpha compares with the reference as the
// function says, alpha on the left.
void DXRDev::SetAlphaFunc(uint32_t function, uint32_t reference) {
  SetRS(D3DRS_ALPHATESTENABLE, TRUE);
  SetRS(D3DRS_ALPHAFUNC, function);
  SetRS(D3DRS_ALPHAREF, reference);
}

void DXRDev::EnableBlend(bool enable) { SetRS(D3DRS_ALPHABLENDENABLE, Bool(enable)); }

// Also switches blending on; EnableBlend(false) ends it and keeps the factors.
void DXRDev::SetBlend(uint32_t source, uint32_t destination) {
  SetRS(D3DRS_ALPHABLENDENABLE, TRUE);
  SetRS(D3DRS_SRCBLEND, source);
  SetRS(D3DRS_DESTBLEND, destination);
}

void DXRDev::SetCull(uint32_t mode) { SetRS(D3DRS_CULLMODE, mode); }
// Direct3D writes no depth either while the test is off, whatever SetDepthWrite has set.
void DXRDev::SetDepthTest(bool enable) { SetRS(D3DRS_ZENABLE, Bool(enable)); }
void DXRDev::SetDepthWrite(bool enable) { SetRS(D3DRS_ZWRITEENABLE, Bool(enable)); }
void DXRDev::SetDepthFunc(uint32_t function) { SetRS(D3DRS_ZFUNC, function); }

// Both biases are written on each call, so passing 0 for one clears it.
void DXRDev::SetDepthBias(float bias, float slopeBias) {
  SetRS(D3DRS_DEPTHBIAS, FloatBits(bias));
  SetRS(D3DRS_SLOPESCALEDEPTHBIAS, FloatBits(slopeBias));
}

// --- Clipping ---

void DXRDev::EnableClipPlanes(bool enable) {
  // Switching off also forgets which planes were in use: enabling again does nothing until
  // SetClipRect or SetClipPlane has filled the mask.
  if (enable) {
    SetRS(D3DRS_CLIPPLANEENABLE, clipMask);
  } else {
    SetRS(D3DRS_CLIPPLANEENABLE, 0);
    clipMask = 0;
  }
}

// A point is kept where a*x + b*y + c*z + d >= 0. With left 10 and right 110, x = 5 gives 5 - 10 =
// -5 on the first plane and is cut, while x = 50 gives 40 and 60 and stays.
void DXRDev::SetClipRect(const float rect[4]) {
  float l = rect[0], t = rect[1], r = rect[2], b = rect[3];
  const float planes[4][4] = {{1, 0, 0, -l}, {0, 1, 0, -t}, {-1, 0, 0, r}, {0, -1, 0, b}};
  // Uses planes 0 to 3, the same ones as SetClipPlane, so each call replaces what the other set.
  clipMask = 0xF;
  if (!device) return;
  for (int i = 0; i < 4; ++i) device->SetClipPlane(DWORD(i), planes[i]);
  SetRS(D3DRS_CLIPPLANEENABLE, 0xF);
}

// A null plane switches off that index alone: from mask 0xF, clearing index 2 leaves 0xB. The new
// mask takes effect at once.
void DXRDev::SetClipPlane(int index, const float* plane) {
  if (index < 0 || index > 3) return;
  if (plane) {
    clipMask |= 1u << index;
    if (device) device->SetClipPlane(DWORD(index), plane);
  } else {
    clipMask &= ~(1u << index);
  }
  SetRS(D3DRS_CLIPPLANEENABLE, clipMask);
}

// --- Lights, fog and material ---

void DXRDev::EnableLighting(bool enable) { SetRS(D3DRS_LIGHTING, Bool(enable)); }
void DXRDev::EnableSpecular(bool enable) { SetRS(D3DRS_SPECULARENABLE, Bool(enable)); }

// Also enables the light and lighting as a whole. Indices are Direct3D light numbers, kept by the
// device and not mirrored here.
void DXRDev::SetLight(int index, const ktVLight* l) {
  if (!device || !l) return;
  D3DLIGHT9 d;
  memset(&d, 0, sizeof(d));
  // Cast without translation, so the type must use the Direct3D values: 1 point, 2 spot, 3
  // directional.
  d.Type = D3DLIGHTTYPE(l->type);
  d.Diffuse = ColourValue(l->diffuse);
  d.Specular = ColourValue(l->specular);
  d.Ambient = ColourValue(l->ambient);
  d.Position = D3DVECTOR{l->position[0], l->position[1], l->position[2]};
  d.Direction = D3DVECTOR{l->direction[0], l->direction[1], l->direction[2]};
  d.Range = l->range;
  d.Falloff = l->falloff;
  d.Attenuation0 = l->attenuation0;
  d.Attenuation1 = l->attenuation1;
  d.Attenuation2 = l->attenuation2;
  d.Theta = l->theta;
  d.Phi = l->phi;
  device->SetLight(DWORD(index), &d);
  device->LightEnable(DWORD(index), TRUE);
  SetRS(D3DRS_LIGHTING, TRUE);
}

void DXRDev::SetDirLight(int index, const float ambient[4], const float diffuse[4],
                         const float position[3]) {
  if (!device) return;
  // A light never set makes GetLight fail without writing: start from a zeroed light.
  D3DLIGHT9 d;
  memset(&d, 0, sizeof(d));
  // Brings back the light already in the slot, so fields that are not arguments, such as the
  // specular colour, are kept.
  device->GetLight(DWORD(index), &d);
  d.Type = D3DLIGHT_DIRECTIONAL;
  d.Ambient = ColourValue(ambient);
  d.Diffuse = ColourValue(diffuse);
  d.Position = D3DVECTOR{position[0], position[1], position[2]};
  device->SetLight(DWORD(index), &d);
  device->LightEnable(DWORD(index), TRUE);
  SetRS(D3DRS_LIGHTING, TRUE);
}

void DXRDev::SetLightPos(int index, const float p[3]) {
  if (!device) return;
  D3DLIGHT9 d;
  memset(&d, 0, sizeof(d));
  device->GetLight(DWORD(index), &d);
  d.Position = D3DVECTOR{p[0], p[1], p[2]};
  // The light is aimed from its position at the origin: (0, 3, 4) has length 5 and gives the
  // direction (0, -0.6, -0.8).
  double len = std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]);
  // A position at the origin has no direction, and this test avoids dividing by zero.
  if (len > 0)
    d.Direction = D3DVECTOR{float(-p[0] / len), float(-p[1] / len), float(-p[2] / len)};
  else
    d.Direction = D3DVECTOR{-p[0], -p[1], -p[2]};
  device->SetLight(DWORD(index), &d);
  device->LightEnable(DWORD(index), TRUE);
  SetRS(D3DRS_LIGHTING, TRUE);
}

// Turns off one light; lighting itself stays on.
void DXRDev::DisableLight(int index) {
  if (device) device->LightEnable(DWORD(index), FALSE);
}

void DXRDev::EnableFog(bool enable) { SetRS(D3DRS_FOGENABLE, Bool(enable)); }
void DXRDev::SetFogColor(uint32_t colour) { SetRS(D3DRS_FOGCOLOR, colour); }

void DXRDev::SetFog(const ktFog* f) {
  // The record is kept even without a device, since UpdateShaderParams copies it into shaders.
  if (!f) return;
  fog.enable = f->enable;
  fog.range = f->range;
  fog.start = f->start;
  fog.end = f->end;
  fog.density = f->density;
  fog.colour = f->colour;
  fog.pixelMode = f->pixelMode;
  fog.vertexMode = f->vertexMode;
  // Splits the packed ARGB colour into floats from 0 to 1 in the order red, green, blue, alpha:
  // 0x80FF0000 gives 1, 0, 0 and about 0.5.
  const float k = 1.0f / 255.0f;
  fog.colourF[0] = float((fog.colour >> 16) & 0xFF) * k;
  fog.colourF[1] = float((fog.colour >> 8) & 0xFF) * k;
  fog.colourF[2] = float(fog.colour & 0xFF) * k;
  fog.colourF[3] = float(fog.colour >> 24) * k;
  SetRS(D3DRS_FOGENABLE, TRUE);
  // Start, end and density are float states and go as bits; the colour and modes are plain DWORDs.
  SetRS(D3DRS_FOGSTART, FloatBits(fog.start));
  SetRS(D3DRS_FOGEND, FloatBits(fog.end));
  SetRS(D3DRS_FOGDENSITY, FloatBits(fog.density));
  SetRS(D3DRS_FOGCOLOR, fog.colour);
  SetRS(D3DRS_FOGTABLEMODE, fog.pixelMode);
  SetRS(D3DRS_FOGVERTEXMODE, fog.vertexMode);
  SetRS(D3DRS_RANGEFOGENABLE, fog.range ? TRUE : FALSE);
}

void DXRDev::SetMaterial(int face, const float ambient[4], const float diffuse[4],
                         const float specular[4], const float emissive[4], float power) {
  if (!device) return;
  // Needs no clearing, unlike the lights: the five members are all assigned below.
  D3DMATERIAL9 m;
  m.Diffuse = ColourValue(diffuse);
  m.Ambient = ColourValue(ambient);
  m.Specular = ColourValue(specular);
  m.Emissive = ColourValue(emissive);
  m.Power = power;
  device->SetMaterial(&m);
}

// --- Creation slots and memory ---

ktMeshBase* DXRDev::CreateMesh(bool hardware) {
  // A software mesh needs no device. Either way the function keeps no pointer to the result, so
  // releasing it is up to the caller.
  if (!hardware) return new ktMeshBase;
  return new DXMesh(this);
}

ktHWShader* DXRDev::CreateShader() {
  // Null means no device or no memory, so callers must test the result.
  if (!device) return nullptr;
  return new (std::nothrow) DXShader(this);
}

uint32_t DXRDev::GetAvailableTextureMem() {
  // Zero can mean that there is no device, not just that memory has run out; the device's own
  // figure is an estimate.
  return device ? device->GetAvailableTextureMem() : 0;
}
