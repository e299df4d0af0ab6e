// Render, stage and sampler states, transforms, viewport, material, lights and clip planes:
// stored here, given to GL by the draw path (draw.cpp) when they changed.
#include <cmath>
#include <cstring>

#include "platform/d3d9/resources.h"

namespace ktd3d9 {

namespace {
// Which caches a render state invalidates.
uint32_t DirtyOf(DWORD state) {
  // Each case returns the caches that read the state, ORed together when several do. A state that
  // gains a new reader needs that reader's bit here, or the draw path goes on using the old value.
  switch (state) {
    case D3DRS_ZENABLE: case D3DRS_ZWRITEENABLE: case D3DRS_ZFUNC: case D3DRS_DEPTHBIAS:
    case D3DRS_SLOPESCALEDEPTHBIAS:
      return kDirtyDepth | kDirtyRaster;
    case D3DRS_FILLMODE: case D3DRS_CULLMODE:
      return kDirtyRaster;
    case D3DRS_SHADEMODE:
      return kDirtyVKey | kDirtyFKey;
    // The comparison function is part of the fragment key, while the reference value below is
    // plain data in the block. Changing ALPHAREF from 8 to 128 thus leaves both keys alone.
    case D3DRS_ALPHATESTENABLE: case D3DRS_ALPHAFUNC:
      return kDirtyFKey;
    case D3DRS_ALPHAREF: case D3DRS_TEXTUREFACTOR: case D3DRS_FOGCOLOR: case D3DRS_FOGSTART:
    case D3DRS_FOGEND: case D3DRS_FOGDENSITY: case D3DRS_AMBIENT: case D3DRS_POINTSIZE:
    case D3DRS_POINTSIZE_MIN: case D3DRS_POINTSIZE_MAX: case D3DRS_POINTSCALE_A:
    case D3DRS_POINTSCALE_B: case D3DRS_POINTSCALE_C:
      return kDirtyBlock;
    case D3DRS_SRCBLEND: case D3DRS_DESTBLEND: case D3DRS_ALPHABLENDENABLE: case D3DRS_BLENDOP:
    case D3DRS_BLENDFACTOR: case D3DRS_SEPARATEALPHABLENDENABLE: case D3DRS_SRCBLENDALPHA:
    case D3DRS_DESTBLENDALPHA: case D3DRS_BLENDOPALPHA:
      return kDirtyBlend;
    // Fog touches both keys and the block, unlike its colour, range and density above, which are
    // only values in the block.
    case D3DRS_FOGENABLE: case D3DRS_FOGTABLEMODE: case D3DRS_FOGVERTEXMODE: case D3DRS_RANGEFOGENABLE:
      return kDirtyVKey | kDirtyFKey | kDirtyBlock;
    case D3DRS_SPECULARENABLE:
      return kDirtyVKey | kDirtyFKey;
    case D3DRS_LIGHTING: case D3DRS_COLORVERTEX: case D3DRS_LOCALVIEWER: case D3DRS_NORMALIZENORMALS:
    case D3DRS_DIFFUSEMATERIALSOURCE: case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE: case D3DRS_EMISSIVEMATERIALSOURCE:
    case D3DRS_POINTSCALEENABLE:
      return kDirtyVKey;
    case D3DRS_POINTSPRITEENABLE:
      return kDirtyFKey;
    // Turning planes on or off reaches three caches, whereas moving an enabled plane in
    // SetClipPlane marks the block alone.
    case D3DRS_CLIPPLANEENABLE:
      return kDirtyVKey | kDirtyClip | kDirtyBlock;
    case D3DRS_STENCILENABLE: case D3DRS_STENCILFAIL: case D3DRS_STENCILZFAIL: case D3DRS_STENCILPASS:
    case D3DRS_STENCILFUNC: case D3DRS_STENCILREF: case D3DRS_STENCILMASK: case D3DRS_STENCILWRITEMASK:
    case D3DRS_TWOSIDEDSTENCILMODE: case D3DRS_CCW_STENCILFAIL: case D3DRS_CCW_STENCILZFAIL:
    case D3DRS_CCW_STENCILPASS: case D3DRS_CCW_STENCILFUNC:
      return kDirtyStencil;
    case D3DRS_COLORWRITEENABLE: case D3DRS_COLORWRITEENABLE1: case D3DRS_COLORWRITEENABLE2:
    case D3DRS_COLORWRITEENABLE3:
      return kDirtyColorMask;
    default:
      // With no bit set the value is still kept in rs, so GetRenderState returns it, but no cache
      // is rebuilt for it.
      return 0;  // stored only (dithering, clipping, multisample mask, ...)
  }
}

// Transform slot of a state: 0 world, 1 view, 2 projection, 3.. texture 0..7; -1 unknown.
int Slot(D3DTRANSFORMSTATETYPE s) {
  // D3DTS_WORLD is the first world matrix; the further ones used for vertex blending match no test
  // here and end as -1.
  if (s == D3DTS_WORLD) return 0;
  if (s == D3DTS_VIEW) return 1;
  if (s == D3DTS_PROJECTION) return 2;
  // D3DTS_TEXTURE2 gives 3 + 2 = 5, and SetTransform and GetTransform take the 3 off again to
  // reach texm[2].
  if (s >= D3DTS_TEXTURE0 && s <= D3DTS_TEXTURE7) return 3 + (s - D3DTS_TEXTURE0);
  return -1;
}

// The light an index gets when it is enabled before it was ever set: white, directional, shining
// along +z. The memset leaves the other colours, the position, the range and the attenuation at
// zero.
D3DLIGHT9 DefaultLight() {
  D3DLIGHT9 l;
  std::memset(&l, 0, sizeof l);
  l.Type = D3DLIGHT_DIRECTIONAL;
  l.Diffuse = {1, 1, 1, 0};
  l.Direction = {0, 0, 1};
  return l;
}
}  // namespace

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  KT_GL_THREAD();
  // The cast to unsigned also turns a negative enum value into a large number, so one comparison
  // guards both ends of rs.
  if ((DWORD)state >= 256) return D3DERR_INVALIDCALL;
  // A blend factor outside the enumeration (scripts pass any integer) is refused and the
  // factor in force stays; the draw never sees a value it cannot map.
  const bool blendFactor = state == D3DRS_SRCBLEND || state == D3DRS_DESTBLEND ||
                           state == D3DRS_SRCBLENDALPHA || state == D3DRS_DESTBLENDALPHA;
  // The range runs from D3DBLEND_ZERO, which is 1, to D3DBLEND_INVBLENDFACTOR, so 0 is refused
  // too. The test comes before the store, which is what keeps the old factor in place.
  if (blendFactor && (value < D3DBLEND_ZERO || value > D3DBLEND_INVBLENDFACTOR)) return D3DERR_INVALIDCALL;
  // Writing the value already in force marks nothing, so repeated settings cost no GL work. It
  // also means that code which writes rs directly has to set the dirty bits itself, as a later
  // call with the same value will not.
  if (rs[state] == value) return D3D_OK;
  rs[state] = value;
  dirty |= DirtyOf(state);
  return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  KT_GL_THREAD();
  if ((DWORD)state >= 256 || !value) return D3DERR_INVALIDCALL;
  *value = rs[state];
  return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  KT_GL_THREAD();
  // D3DTSS_CONSTANT, the highest stage state, is 32, hence the limit of 33 entries per stage.
  if (stage >= 8 || (DWORD)type >= 33 || !value) return D3DERR_INVALIDCALL;
  *value = tss[stage][type];
  return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  KT_GL_THREAD();
  if (stage >= 8 || (DWORD)type >= 33) return D3DERR_INVALIDCALL;
  if (tss[stage][type] == value) return D3D_OK;
  tss[stage][type] = value;
  // These two steer how coordinates are produced and then used, so both keys depend on them. The
  // stage constant is only a value in the block, and the remaining states concern the fragment key
  // alone.
  if (type == D3DTSS_TEXCOORDINDEX || type == D3DTSS_TEXTURETRANSFORMFLAGS) dirty |= kDirtyVKey | kDirtyFKey;
  else if (type == D3DTSS_CONSTANT) dirty |= kDirtyBlock;
  else dirty |= kDirtyFKey;
  return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  KT_GL_THREAD();
  // D3DSAMP_DMAPOFFSET, the highest sampler state, is 13, so 14 entries cover them. The vertex
  // texture samplers start at 257 and fail the first test.
  if (sampler >= 8 || (DWORD)type >= 14 || !value) return D3DERR_INVALIDCALL;
  *value = ss[sampler][type];
  return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  KT_GL_THREAD();
  if (sampler >= 8 || (DWORD)type >= 14) return D3DERR_INVALIDCALL;
  if (ss[sampler][type] == value) return D3D_OK;
  ss[sampler][type] = value;
  // Samplers have a mask of their own with one bit each, so a change to sampler 3 sets 1 << 3 = 8
  // and leaves the other seven untouched.
  dirtySamplers |= 1u << sampler;
  return D3D_OK;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) {
  KT_GL_THREAD();
  int s = Slot(state);
  if (s < 0 || !m) return D3DERR_INVALIDCALL;
  D3DMATRIX* dst = s == 0 ? &world : s == 1 ? &view : s == 2 ? &proj : &texm[s - 3];
  // The comparison is by bits and not by value: 0.0 against -0.0 counts as a change, which costs
  // an update but never loses one.
  if (std::memcmp(dst, m, sizeof *m) == 0) return D3D_OK;  // the same bits: nothing to give GL
  *dst = *m;
  dirty |= kDirtyMatrices | kDirtyBlock;
  // A new view also outdates the lights; world, projection and texture matrices do not.
  if (s == 1) dirty |= kDirtyLights;
  if (s == 2) dirty |= kDirtyVKey;  // table fog depends on the kind of projection
  return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* m) {
  KT_GL_THREAD();
  int s = Slot(state);
  if (s < 0 || !m) return D3DERR_INVALIDCALL;
  *m = s == 0 ? world : s == 1 ? view : s == 2 ? proj : texm[s - 3];
  return D3D_OK;
}

HRESULT Device::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) {
  KT_GL_THREAD();
  D3DMATRIX cur;
  // GetTransform does the checking of the state, so an unknown one fails here before anything is
  // computed.
  if (!m || FAILED(GetTransform(state, &cur))) return D3DERR_INVALIDCALL;
  D3DMATRIX r;
  // m goes first and the current matrix second; matrix products do not commute, so swapping them
  // would change the result. SetTransform then stores r and marks the caches, or marks nothing if
  // the bits came out the same.
  MatMul(*m, cur, &r);
  return SetTransform(state, &r);
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* v) {
  KT_GL_THREAD();
  // The rectangle is checked against target 0, so that target has to be bound first.
  // SetRenderTarget replaces the viewport when it binds index 0, so a custom viewport has to be
  // set after it.
  if (!v || !rt[0]) return D3DERR_INVALIDCALL;
  if (v->Width == 0 || v->Height == 0 || v->X + v->Width > rt[0]->width || v->Y + v->Height > rt[0]->height)
    return D3DERR_INVALIDCALL;
  viewport = *v;
  // The block is marked along with the GL viewport, since it too holds data that depends on the
  // viewport.
  dirty |= kDirtyViewport | kDirtyBlock;
  return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* v) {
  KT_GL_THREAD();
  if (!v) return D3DERR_INVALIDCALL;
  *v = viewport;
  return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* m) {
  KT_GL_THREAD();
  if (!m) return D3DERR_INVALIDCALL;
  // D3DMATERIAL9 consists of floats only, so there are no padding bytes that could make equal
  // materials compare as different.
  if (std::memcmp(&material, m, sizeof *m) == 0) return D3D_OK;
  material = *m;
  dirty |= kDirtyBlock;
  return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* m) {
  KT_GL_THREAD();
  if (!m) return D3DERR_INVALIDCALL;
  *m = material;
  return D3D_OK;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT9* l) {
  KT_GL_THREAD();
  // The valid types run from 1 to 3, so a structure that was merely zeroed is refused.
  if (!l || l->Type < D3DLIGHT_POINT || l->Type > D3DLIGHT_DIRECTIONAL) return D3DERR_INVALIDCALL;
  // Creates the record when the index is new; lights is looked up by key, so indices may be sparse
  // and need no upper limit.
  LightRec& r = lights[index];
  bool typeChanged = r.light.Type != l->Type;
  r.light = *l;
  dirty |= kDirtyLights | kDirtyBlock;
  // Only an enabled light influences the key. If a disabled one changes type, LightEnable marks
  // the key later, when it is switched on.
  if (typeChanged && r.enabled) dirty |= kDirtyVKey;
  return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT9* l) {
  KT_GL_THREAD();
  auto it = lights.find(index);
  if (!l || it == lights.end()) return D3DERR_INVALIDCALL;
  *l = it->second.light;
  return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable) {
  KT_GL_THREAD();
  auto it = lights.find(index);
  // An index never seen gets the default light even when enable is FALSE. After LightEnable(5,
  // FALSE), both GetLight(5) and GetLightEnable(5) succeed, where before they failed.
  if (it == lights.end()) {
    LightRec r;
    r.light = DefaultLight();
    it = lights.emplace(index, r).first;
  }
  // Any nonzero BOOL counts as on, so going from 1 to 2 is no change.
  if (it->second.enabled != (enable != 0)) {
    it->second.enabled = enable != 0;
    dirty |= kDirtyVKey | kDirtyLights | kDirtyBlock;
  }
  return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable) {
  KT_GL_THREAD();
  auto it = lights.find(index);
  if (!enable || it == lights.end()) return D3DERR_INVALIDCALL;
  *enable = it->second.enabled ? TRUE : FALSE;
  return D3D_OK;
}

HRESULT Device::SetClipPlane(DWORD index, const float* plane) {
  KT_GL_THREAD();
  if (index >= 6 || !plane) return D3DERR_INVALIDCALL;
  // sizeof is taken of the member row and not of the parameter, which is a pointer and would give
  // the pointer's size. The caller's array must hold as many floats as one row of planes.
  if (std::memcmp(planes[index], plane, sizeof planes[index]) == 0) return D3D_OK;
  std::memcpy(planes[index], plane, sizeof planes[index]);
  dirty |= kDirtyBlock;
  return D3D_OK;
}

HRESULT Device::GetClipPlane(DWORD index, float* plane) {
  KT_GL_THREAD();
  if (index >= 6 || !plane) return D3DERR_INVALIDCALL;
  std::memcpy(plane, planes[index], sizeof planes[index]);
  return D3D_OK;
}

}  // namespace ktd3d9
