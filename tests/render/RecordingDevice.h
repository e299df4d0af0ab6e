// A render device that draws nothing and records every call, for unit tests of code that draws
// through the render-device interface (fonts, atlas, movies, widgets). Each call appends one line
// to `calls`: the slot name and its arguments ("SetTexture 3 0", "DrawRect 0 0 16 16").
// Textures get handles 1, 2, ... (freed ones reused last-freed first) and remember their size
// and format; UpdateTexture keeps a copy of the pixels it was given.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "render/ktEffect.h"
#include "render/ktRDevBase.h"
#include "render/mesh/ktMeshBase.h"

// Turns render-device calls into text and a small texture table that a test can inspect. Most
// overrides pass their arguments to Rec, which appends to `calls`, so the order of lines is the
// order of calls. Texture creators take a handle from NewHandle, pixels go through Upload, and
// ReleaseTexture feeds the freed list that NewHandle draws on. The matrix setters for projection,
// view and world also store their matrices through the Store helpers. Test code can set failCreate
// and effectResults beforehand to choose what the creators return.
class RecordingDevice : public ktRDevBase {
 public:
  struct Texture {
    int width = 0, height = 0;
    uint32_t flags = 0, format = 0;
    // Stays empty until Upload accepts something; the bytes per pixel are those of that upload,
    // not derived from `format`.
    std::vector<uint8_t> pixels;  // the last upload (width x height x bytes per pixel)
    // Counts the pixels given to CreateTexture as well as later UpdateTexture calls.
    int uploads = 0;
  };
  std::vector<std::string> calls;
  std::map<int, Texture> textures;
  // Used as a stack: ReleaseTexture pushes at the back and NewHandle pops from the back.
  std::vector<int> freed;
  // Starts at 1 because 0 is what a failed creator returns.
  int nextHandle = 1;
  // Covers the texture, normal-cube and render-target creators; CreateEffect takes its results
  // from effectResults instead.
  bool failCreate = false;  // creators return 0
  const char* driverName = "REC";
  std::deque<int> effectResults;  // what CreateEffect returns, in turn; -1 once it is empty

  // Calls whose line starts with prefix.
  std::vector<std::string> Calls(const std::string& prefix) const {
    // The match is on plain text, so "SetTexture" also finds "SetTextureFactor" and
    // "SetTextureMatrix" lines; "SetTexture " with the trailing space finds SetTexture alone.
    std::vector<std::string> out;
    for (const auto& c : calls)
      if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
  }

  // The comma operator records the line first and then yields the return value; other one-line
  // overrides do the same.
  bool Init(HWND) override { return Rec("Init"), true; }
  const char* GetDriverName() override { return driverName; }
  uint32_t ConvertColor(uint32_t c) override { return c; }
  uint32_t MakeColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) override {
    // Packs 0xAARRGGBB: r 0x11, g 0x22, b 0x33, a 0xFF gives 0xFF112233. The casts come before the
    // shifts because a byte promotes to signed int, where an alpha of 128 or more shifted by 24
    // would not fit.
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
  }
  ktFontBase* CreateFont(int size, const char* face, int) override {
    // The call is recorded but there is never a font to return, so code under test gets a null
    // pointer here.
    return Rec("CreateFont %d %s", size, face ? face : "(null)"), nullptr;
  }
  void Clear(uint32_t f) override { Rec("Clear %u", f); }
  void Resize(int w, int h) override { Rec("Resize %d %d", w, h); }
  bool BeginScene() override { return Rec("BeginScene"), true; }
  void EndScene() override { Rec("EndScene"); }
  bool Present() override { return Rec("Present"), true; }
  void SetClearColor(uint32_t c) override { Rec("SetClearColor %08X", c); }
  void SetViewport(int x, int y, int w, int h) override { Rec("SetViewport %d %d %d %d", x, y, w, h); }
  void SetRenderTarget(int t, int s, int i) override { Rec("SetRenderTarget %d %d %d", t, s, i); }
  void SetColorWrite(uint32_t m) override { Rec("SetColorWrite %X", m); }
  // The matrix goes to the stored state only; the recorded line holds just the name, so a test on
  // its values has to read the stored matrix.
  void SetProjection(const KTMATRIX* m) override { StoreProjection(m), Rec("SetProjection"); }
  void SetPerspective(float f, float a, float n, float z) override {
    StorePerspective(f, a, n, z), Rec("SetPerspective %g %g %g %g", f, a, n, z);
  }
  void SetProjection2D(const KTMATRIX* m) override {
    StoreProjection(m), StoreWorldIdentity(), StoreViewIdentity(), Rec("SetProjection2D");
  }
  void SetOrtho2D(float w, float h, float n, float f) override {
    KTMATRIX p;
    MatrixOrtho(&p, 0, w, h, 0, n, f);
    // Resets world and view along with the projection, so matrices set before this call do not
    // carry over into 2D drawing.
    StoreProjection(&p), StoreWorldIdentity(), StoreViewIdentity();
    Rec("SetOrtho2D %g %g %g %g", w, h, n, f);
  }
  void SetViewIdentity() override { StoreViewIdentity(), Rec("SetViewIdentity"); }
  void SetView(const KTMATRIX* m) override { StoreView(m), Rec("SetView"); }
  void MultiplyView(const KTMATRIX* m) override { StoreMultiplyView(m), Rec("MultiplyView"); }
  void SetWorldIdentity() override { StoreWorldIdentity(), Rec("SetWorldIdentity"); }
  void SetWorld(const KTMATRIX* m) override { StoreWorld(m), Rec("SetWorld"); }
  void MultiplyWorld(const KTMATRIX* m) override { StoreMultiplyWorld(m), Rec("MultiplyWorld"); }
  void SetTextureMatrixIdentity(int s) override { Rec("SetTextureMatrixIdentity %d", s); }
  // Only the stage is kept; unlike the world and view setters, nothing is stored.
  void SetTextureMatrix(const KTMATRIX*, int s) override { Rec("SetTextureMatrix %d", s); }
  void MultiplyTextureMatrix(const KTMATRIX*, int s) override { Rec("MultiplyTextureMatrix %d", s); }
  void TexGenOff() override { Rec("TexGenOff"); }
  void TexGenSphereMap() override { Rec("TexGenSphereMap"); }
  void TexGenPosition() override { Rec("TexGenPosition"); }
  void TexGenReflection() override { Rec("TexGenReflection"); }
  void TexGenNormal() override { Rec("TexGenNormal"); }
  void TexGenProjective(const KTMATRIX*) override { Rec("TexGenProjective"); }
  int CreateEffect(const char* f) override {
    Rec("CreateEffect %s", f ? f : "(null)");
    // With effectResults holding 4 and 7, three calls return 4, 7 and then -1. The line is
    // recorded in every case, so failed requests can be counted too.
    if (effectResults.empty()) return -1;
    int id = effectResults.front();
    effectResults.pop_front();
    return id;
  }
  void ReleaseEffect(int id) override { Rec("ReleaseEffect %d", id); }
  // "SetEffectValue <id> <name> <type> <value count>"
  void SetEffectValue(int id, const defEffectParam* v) override {
    // A null parameter is written with an empty name, type 0 and count -1, which tells it apart
    // from a real parameter with no values, whose count is 0.
    Rec("SetEffectValue %d %s %u %d", id, v && v->name.text ? v->name.text : "", v ? v->type : 0u,
        v ? v->values.count : -1);
  }
  // "SetEffectAlias <id> <effect name> <engine name> <engine id>"
  void SetEffectAlias(int id, const defEffectAlias* a) override {
    Rec("SetEffectAlias %d %s %s %u", id, a && a->effectName.text ? a->effectName.text : "",
        a && a->engineName.text ? a->engineName.text : "", a ? a->engineId : 0u);
  }
  void SetEffectTexture(int id, const char* p, int t) override {
    Rec("SetEffectTexture %d %s %d", id, p ? p : "(null)", t);
  }
  void BindShaderEffects(ktShader*) override { Rec("BindShaderEffects"); }
  void UpdateShaderParams(ktShader*) override { Rec("UpdateShaderParams"); }
  void EnableEffects(bool e) override { Rec("EnableEffects %d", e); }
  void EndShadowVolume() override { Rec("EndShadowVolume"); }
  void BeginShadowVolume() override { Rec("BeginShadowVolume"); }
  void DrawShadowVolume(ktMeshBase*) override { Rec("DrawShadowVolume"); }
  void DrawShadow() override { Rec("DrawShadow"); }
  int CreateTexture(const defTextureDesc* d) override {
    // The descriptor must not be null. Flags are printed in decimal and the format in hex, the
    // reverse of CreateRenderTarget; the last number is 1 when pixels came along.
    Rec("CreateTexture %u %u %u %u %X %u", d->width, d->height, d->bytesPerPixel, d->flags,
        d->format, d->pixels ? 1u : 0u);
    // Checked after recording, so a refused creation still leaves its line but uses up no handle.
    if (failCreate) return 0;
    int h = NewHandle(int(d->width), int(d->height), d->flags, d->format);
    // Goes straight to Upload, so the initial pixels add no UpdateTexture line.
    if (d->pixels) Upload(h, d->pixels, int(d->bytesPerPixel));
    return h;
  }
  int LoadTexture(const char* n, int size, uint32_t f, const void*) override {
    Rec("LoadTexture %s %d %X", n ? n : "(null)", size, f);
    // No file is read and the size stays 0 x 0, so a later UpdateTexture on this handle counts as
    // an upload but copies no bytes.
    return failCreate ? 0 : NewHandle(0, 0, f, 0);
  }
  void ReleaseTexture(int h) override {
    Rec("ReleaseTexture %d", h);
    // erase returns 0 for a handle that is not in the map, so releasing 0 or the same handle twice
    // is recorded but never puts a handle on the freed list twice.
    if (textures.erase(h)) freed.push_back(h);
  }
  void SetTexture(int h, int s) override { Rec("SetTexture %d %d", h, s); }
  void UpdateTexture(int h, const void* p, int bpp, int level, int face, uint32_t f) override {
    // Level and face appear only in the line; whichever are named, Upload replaces the one pixel
    // copy the texture has.
    Rec("UpdateTexture %d %d %d %d %X", h, bpp, level, face, f);
    Upload(h, p, bpp);
  }
  void CopyRenderTarget(int d, int s) override { Rec("CopyRenderTarget %d %d", d, s); }
  int CreateNormalCube(int s) override { return Rec("CreateNormalCube %d", s), failCreate ? 0 : NewHandle(s, s, 0x10, 25); }
  int CreateRenderTarget(int w, int h, uint32_t f, int d, uint32_t fmt) override {
    Rec("CreateRenderTarget %d %d %X %d %u", w, h, f, d, fmt);
    return failCreate ? 0 : NewHandle(w, h, f, fmt);
  }
  void SetTexFilter(uint32_t f, int s) override { Rec("SetTexFilter %u %d", f, s); }
  void SetTexAddress(uint32_t m, int s) override { Rec("SetTexAddress %u %d", m, s); }
  void SetBorderColor(uint32_t c, int s) override { Rec("SetBorderColor %08X %d", c, s); }
  void SetAlphaOp(int s, uint32_t o, uint32_t a, uint32_t b) override { Rec("SetAlphaOp %d %u %u %u", s, o, a, b); }
  void SetColorOp(int s, uint32_t o, uint32_t a, uint32_t b) override { Rec("SetColorOp %d %u %u %u", s, o, a, b); }
  void DisableStage(int s) override { Rec("DisableStage %d", s); }
  void SetTextureFactor(uint32_t c) override { Rec("SetTextureFactor %08X", c); }
  void SetTexCoordIndex(int s, uint32_t i) override { Rec("SetTexCoordIndex %d %u", s, i); }
  // A memory mesh whatever the flag: the recording device has no buffers to give.
  ktMeshBase* CreateMesh(bool hw) override { return Rec("CreateMesh %d", hw), new ktMeshBase; }
  ktHWShader* CreateShader() override { return Rec("CreateShader"), nullptr; }
  void SetQuadColors(const uint32_t c[4]) override {
    Rec("SetQuadColors %08X %08X %08X %08X", c[0], c[1], c[2], c[3]);
  }
  void SetQuadColor(uint32_t c) override { Rec("SetQuadColor %08X", c); }
  void ResetQuadUV(int s) override { Rec("ResetQuadUV %d", s); }
  void SetQuadUVRect(const float r[4], int s) override { Rec("SetQuadUVRect %g %g %g %g %d", r[0], r[1], r[2], r[3], s); }
  void SetQuadUV(const float uv[8], int s) override {
    Rec("SetQuadUV %g %g %g %g %g %g %g %g %d", uv[0], uv[1], uv[2], uv[3], uv[4], uv[5], uv[6], uv[7], s);
  }
  void DrawMeshShader(ktMesh*, ktShader*) override { Rec("DrawMeshShader"); }
  void DrawMeshBuffer(ktMeshBase*) override { Rec("DrawMeshBuffer"); }
  void DrawMesh(ktMesh*) override { Rec("DrawMesh"); }
  void DrawQuad(const KTVEC3 p[4], uint32_t c) override {
    // Only x and y of each corner are written; z is dropped.
    Rec("DrawQuad %g %g %g %g %g %g %g %g %08X", p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y, c);
  }
  void DrawQuadColors(const KTVEC3 p[4], const uint32_t[4]) override {
    // Two opposite corners, 0 and 2, stand for the quad, and the colours are not written.
    Rec("DrawQuadColors %g %g %g %g", p[0].x, p[0].y, p[2].x, p[2].y);
  }
  void DrawRectShader(const float r[4], ktShader*) override { Rec("DrawRectShader %g %g %g %g", r[0], r[1], r[2], r[3]); }
  void DrawRect(const float r[4]) override { Rec("DrawRect %g %g %g %g", r[0], r[1], r[2], r[3]); }
  void DrawTriangle(const KTVEC3 p[3]) override {
    Rec("DrawTriangle %g %g %g %g %g %g", p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
  }
  void DrawLine(const float* p, int n, int stride, float w) override {
    std::string s = "DrawLine";
    // A stride of 0 means tightly packed points: three floats, 12 bytes.
    int step = stride ? stride : 12;
    for (int i = 0; i < n; ++i) {
      // The stride counts bytes, hence the char pointer: with a stride of 20, point 2 starts at
      // byte 40.
      const float* q = reinterpret_cast<const float*>(reinterpret_cast<const char*>(p) + i * step);
      char b[64];
      snprintf(b, sizeof b, " %g %g %g", q[0], q[1], q[2]);
      s += b;
    }
    // Built as a string rather than through Rec, whose fixed buffer would cut off a long line. The
    // width w is not written.
    calls.push_back(s);
  }
  // The points themselves are not read here, only their count and stride are recorded.
  void DrawLineList(const void*, int n, int s) override { Rec("DrawLineList %d %d", n, s); }
  void DrawLineStrip(const void*, int n, int s) override { Rec("DrawLineStrip %d %d", n, s); }
  void DrawPoints(const void*, int n, int s, float z) override { Rec("DrawPoints %d %d %g", n, s, z); }
  void SetPolyMode(int m) override { Rec("SetPolyMode %d", m); }
  void EnableAlphaTest(bool e) override { Rec("EnableAlphaTest %d", e); }
  void SetAlphaFunc(uint32_t f, uint32_t r) override { Rec("SetAlphaFunc %u %u", f, r); }
  void EnableBlend(bool e) override { Rec("EnableBlend %d", e); }
  void SetBlend(uint32_t s, uint32_t d) override { Rec("SetBlend %u %u", s, d); }
  void SetCull(uint32_t m) override { Rec("SetCull %u", m); }
  void SetDepthTest(bool e) override { Rec("SetDepthTest %d", e); }
  void SetDepthWrite(bool e) override { Rec("SetDepthWrite %d", e); }
  void SetDepthFunc(uint32_t f) override { Rec("SetDepthFunc %u", f); }
  void SetDepthBias(float b, float s) override { Rec("SetDepthBias %g %g", b, s); }
  void EnableClipPlanes(bool e) override { Rec("EnableClipPlanes %d", e); }
  void SetClipRect(const float r[4]) override { Rec("SetClipRect %g %g %g %g", r[0], r[1], r[2], r[3]); }
  // The second number tells whether a plane was given (1) or null (0), not its coefficients.
  void SetClipPlane(int i, const float* p) override { Rec("SetClipPlane %d %d", i, p ? 1 : 0); }
  void EnableLighting(bool e) override { Rec("EnableLighting %d", e); }
  void SetDirLight(int i, const float*, const float*, const float*) override { Rec("SetDirLight %d", i); }
  void SetLight(int i, const ktVLight*) override { Rec("SetLight %d", i); }
  void SetLightPos(int i, const float*) override { Rec("SetLightPos %d", i); }
  void DisableLight(int i) override { Rec("DisableLight %d", i); }
  void EnableFog(bool e) override { Rec("EnableFog %d", e); }
  void SetFog(const ktFog*) override { Rec("SetFog"); }
  void SetFogColor(uint32_t c) override { Rec("SetFogColor %08X", c); }
  void SetMaterial(int, const float*, const float*, const float*, const float*, float p) override {
    // Of all the arguments only the last float is written, so a test cannot tell materials apart
    // by colour from this line.
    Rec("SetMaterial %g", p);
  }
  void EnableSpecular(bool e) override { Rec("EnableSpecular %d", e); }
  int CreateSwapChain(HWND) override { return Rec("CreateSwapChain"), 0; }
  void SelectSwapChain(int id) override { Rec("SelectSwapChain %d", id); }
  void DeleteSwapChain(int id) override { Rec("DeleteSwapChain %d", id); }
  // Leaves no line in `calls`, like GetDriverName, ConvertColor and MakeColor.
  uint32_t GetAvailableTextureMem() override { return 0; }
  void DrawNode(defRenderNode*) override { Rec("DrawNode"); }

 private:
  // The attribute lets the compiler check arguments against the format; the positions are 2 and 3
  // because the hidden `this` counts as 1.
  void Rec(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    // vsnprintf cuts a longer line to 511 characters and still terminates it.
    char b[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(b, sizeof b, format, ap);
    va_end(ap);
    calls.push_back(b);
  }
  int NewHandle(int w, int h, uint32_t flags, uint32_t format) {
    int handle;
    // Freed handles go first: with 1, 2 and 3 made, then 1 and 3 released, the next three are 3, 1
    // and 4.
    if (!freed.empty()) {
      handle = freed.back();
      freed.pop_back();
    } else {
      handle = nextHandle++;
    }
    Texture& t = textures[handle];
    // Resets the entry, so a reused handle starts with no pixels and an upload count of 0.
    t = Texture();
    t.width = w, t.height = h, t.flags = flags, t.format = format;
    return handle;
  }
  void Upload(int h, const void* p, int bpp) {
    auto it = textures.find(h);
    // An unknown handle, null pixels or a size per pixel of 0 or less changes nothing; the
    // caller's line is already recorded by then.
    if (it == textures.end() || !p || bpp <= 0) return;
    Texture& t = it->second;
    const uint8_t* b = static_cast<const uint8_t*>(p);
    // Reads the texture's full size from p, so the source must hold that much whatever level was
    // named: 4 x 2 at 4 bytes per pixel takes 32 bytes. The size_t cast makes the product wider
    // than int where size_t is.
    t.pixels.assign(b, b + size_t(t.width) * t.height * bpp);
    ++t.uploads;
  }
};
