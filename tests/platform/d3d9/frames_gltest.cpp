// Frames the device need not draw again: a frame that repeats the one before is not executed and
// leaves the same pictures; a change in any one of its inputs executes it, and its pictures are
// the ones a device drawing every frame gives. Whatever reads pixels mid-frame sees them drawn,
// a frame that draws over what the one before left is always executed, and the window gets a
// copy only when it shows something new or lost what it showed.
#include <SDL.h>

#include "tests/platform/d3d9/fixture.h"

using d3dtest::Gl;
using d3dtest::Hex;

namespace {

struct XyzColour {
  float x, y, z;
  DWORD colour;
};

D3DMATRIX Translation(float x, float y) {
  D3DMATRIX m = {};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  m._41 = x;
  m._42 = y;
  return m;
}

class Frames : public Gl {
 protected:
  // What one frame changes, each alone.
  enum Change {
    kNone,
    kTextureContent,  // the texture of the first pass, locked and written
    kBufferContent,   // the vertex buffer, locked and written
    kUPVertex,        // one vertex of a user-pointer draw
    kRenderState,     // the colour write mask of the buffered draw (blue only)
    kShaderConstant,  // the pixel program's colour
    kTransform,       // the world transform of the buffered draw
    kRenderTarget,    // the first pass goes into the other target
    kClearColour,     // the back buffer's clear
  };

  void SetUp() override {
    Gl::SetUp();
    ShowWindow(hwnd, SW_SHOW);
    texture = MakeTexture(2, 2, D3DFMT_A8R8G8B8, kTexels, 4);
    ASSERT_EQ(dev->CreateVertexBuffer(4 * sizeof(XyzColour), 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &buffer,
                                      nullptr),
              D3D_OK);
    FillBuffer(0xFF00C000);
    targetX = MakeTarget(32, 16, D3DFMT_X8R8G8B8, &surfaceX);
    targetY = MakeTarget(32, 16, D3DFMT_X8R8G8B8, &surfaceY);
    program = Pixel("float4 colour : register(c0);\nfloat4 main() : COLOR { return colour; }\n", "main");
    ASSERT_TRUE(texture && buffer && targetX && targetY && program);
  }
  void TearDown() override {
    if (dev) {
      dev->SetTexture(0, nullptr);
      dev->SetStreamSource(0, nullptr, 0, 0);
      dev->SetPixelShader(nullptr);
      IDirect3DSurface9* back = nullptr;
      dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
      dev->SetRenderTarget(0, back);
      if (back) back->Release();
    }
    for (IDirect3DUnknown9* o : std::initializer_list<IDirect3DUnknown9*>{texture, buffer, surfaceX, surfaceY, targetX,
                                                                         targetY, program})
      if (o) o->Release();
    Gl::TearDown();
  }

  void FillBuffer(DWORD colour) {
    const XyzColour quad[4] = {{36, 4, 0, colour}, {44, 4, 0, colour}, {44, 12, 0, colour}, {36, 12, 0, colour}};
    void* p = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &p, 0), D3D_OK);
    std::memcpy(p, quad, sizeof quad);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
  }
  void FillTexture(const uint32_t* texels) {
    D3DLOCKED_RECT lr;
    ASSERT_EQ(texture->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 2; ++y) std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, texels + 2 * y, 8);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
  }
  // The inputs that live between frames, changed or put back.
  void Apply(Change c, bool changed) {
    if (c == kTextureContent) FillTexture(changed ? kOtherTexels : kTexels);
    if (c == kBufferContent) FillBuffer(changed ? 0xFFC000C0 : 0xFF00C000);
  }

  // One frame: a pass into a target (cleared whole, a textured quad), then the back buffer:
  // cleared, the target's picture, a quad from the vertex buffer, a user-pointer quad and a quad
  // drawn by a pixel program.
  void Frame(Change c) {
    PassFrame(c);
    BackFrame(c);
  }
  void PassFrame(Change c) {
    dev->SetRenderTarget(0, c == kRenderTarget ? surfaceY : surfaceX);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1, 0);
    Setup2D(32, 16);
    dev->SetTexture(0, texture);
    Rect(2, 2, 30, 14, 0xFFFFFFFF);
  }
  // The back buffer's part of a frame alone: the picture the passes made, shown again.
  void BackFrame(Change c) {
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    dev->SetRenderTarget(0, back);
    back->Release();
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, c == kClearColour ? 0xFF00FF00 : 0xFF000040, 1, 0);
    Setup2D(64, 32);
    dev->SetTexture(0, c == kRenderTarget ? targetY : targetX);
    Rect(0, 0, 32, 16, 0xFFFFFFFF);
    dev->SetTexture(0, nullptr);
    const D3DMATRIX world = Translation(c == kTransform ? 8.0f : 0.0f, 0);
    dev->SetTransform(D3DTS_WORLD, &world);
    dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    dev->SetStreamSource(0, buffer, 0, sizeof(XyzColour));
    if (c == kRenderState) dev->SetRenderState(D3DRS_COLORWRITEENABLE, 4);  // blue
    EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
    dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    const D3DMATRIX identity = Translation(0, 0);
    dev->SetTransform(D3DTS_WORLD, &identity);
    dev->SetStreamSource(0, nullptr, 0, 0);
    dev->SetFVF(0x842);
    Rect(4, 20, 14, 28, c == kUPVertex ? 0xFFFFFF00 : 0xFF00FFFF);
    dev->SetPixelShader(program);
    const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
    dev->SetPixelShaderConstantF(0, c == kShaderConstant ? blue : red, 1);
    Rect(48, 18, 60, 30, 0xFFFFFFFF);
    dev->SetPixelShader(nullptr);
  }
  void Present() { ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK); }
  // The back buffer cleared, then the texture blended by its alpha over a rectangle; blending
  // stays on, stage 0 empty.
  void BlendedBackground(float x0, float y0, float x1, float y1, DWORD colour) {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040, 1, 0);
    Setup2D(64, 32);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev->SetTexture(0, texture);
    Rect(x0, y0, x1, y1, colour);
    dev->SetTexture(0, nullptr);
  }
  // The back buffer's pixels, then both targets'.
  std::vector<uint32_t> Pictures() {
    std::vector<uint32_t> px = Target();
    for (IDirect3DSurface9* s : {surfaceX, surfaceY}) {
      const std::vector<uint32_t> t = ktd3d9::ReadSurface(s);
      px.insert(px.end(), t.begin(), t.end());
    }
    return px;
  }
  // The first pixel where two pictures differ, for a failure message.
  static std::string FirstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return "sizes differ";
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) return "pixel " + std::to_string(i) + ": " + Hex(a[i]) + " against " + Hex(b[i]);
    return "none";
  }

  static constexpr uint32_t kTexels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  static constexpr uint32_t kOtherTexels[4] = {0xFF808080, 0xFF404040, 0xFFFF8000, 0xFF000000};
  IDirect3DTexture9* texture = nullptr;
  IDirect3DVertexBuffer9* buffer = nullptr;
  IDirect3DTexture9 *targetX = nullptr, *targetY = nullptr;
  IDirect3DSurface9 *surfaceX = nullptr, *surfaceY = nullptr;
  IDirect3DPixelShader9* program = nullptr;
};
constexpr uint32_t Frames::kTexels[4];
constexpr uint32_t Frames::kOtherTexels[4];

TEST_F(Frames, AFrameRepeatingTheOneBeforeIsNotExecutedAndLeavesItsPictures) {
  ktd3d9::SetFrameSkipping(dev, false);
  Frame(kNone);
  Present();
  const std::vector<uint32_t> drawn = Pictures();
  ktd3d9::SetFrameSkipping(dev, true);
  Frame(kNone);
  Present();
  EXPECT_EQ(FirstDifference(Pictures(), drawn), "none") << "recorded and executed at Present";
  const int skipped = ktd3d9::SkippedFrames(dev), draws = ktd3d9::GLDraws(dev);
  for (int i = 0; i < 3; ++i) {
    Frame(kNone);
    Present();
  }
  EXPECT_EQ(ktd3d9::SkippedFrames(dev), skipped + 3);
  EXPECT_EQ(ktd3d9::GLDraws(dev), draws) << "nothing reached GL";
  EXPECT_EQ(FirstDifference(Pictures(), drawn), "none");
}

TEST_F(Frames, AChangeInAnyOneInputExecutesTheFrameWithItsNewPictures) {
  const struct {
    Change change;
    const char* name;
  } cases[] = {
      {kTextureContent, "a texture's content"}, {kBufferContent, "a vertex buffer's content"},
      {kUPVertex, "a user-pointer vertex"},     {kRenderState, "a render state"},
      {kShaderConstant, "a shader constant"},   {kTransform, "a transform"},
      {kRenderTarget, "the render target"},     {kClearColour, "the clear colour"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The other target holds a colour no frame draws: a pass into it shows.
    ASSERT_EQ(dev->ColorFill(surfaceY, nullptr, 0xFFFF00FF), D3D_OK);
    ktd3d9::SetFrameSkipping(dev, false);
    Apply(c.change, true);
    Frame(c.change);
    Present();
    const std::vector<uint32_t> expected = Pictures();
    Apply(c.change, false);
    ASSERT_EQ(dev->ColorFill(surfaceY, nullptr, 0xFFFF00FF), D3D_OK);
    ktd3d9::SetFrameSkipping(dev, true);
    for (int i = 0; i < 3; ++i) {
      Frame(kNone);
      Present();
    }
    const std::vector<uint32_t> before = Pictures();
    const int skipped = ktd3d9::SkippedFrames(dev);
    ASSERT_GE(skipped, 1) << "the repeated frames were skipped";
    Apply(c.change, true);
    Frame(c.change);
    Present();
    EXPECT_EQ(ktd3d9::SkippedFrames(dev), skipped) << "the changed frame was executed";
    const std::vector<uint32_t> got = Pictures();
    EXPECT_EQ(FirstDifference(got, expected), "none") << "the pictures of a device drawing every frame";
    EXPECT_NE(FirstDifference(got, before), "none") << "the change shows";
    Apply(c.change, false);
  }
}

// Into one target, a frame that differs from the one before in a few small draws is executed
// only where they draw, as they were and as they are: a quad that moves leaves no trace.
TEST_F(Frames, AFrameDifferingInSmallDrawsIsExecutedWhereTheyDrawWithTheWholePictures) {
  auto scene = [&](float x, DWORD colour) {
    BlendedBackground(0, 0, 64, 32, 0x80FFFFFF);  // under the quad
    Rect(x, 10, x + 6, 16, colour);
    Rect(20, 20, 44, 26, 0xC0FF8000);  // over it, the same every frame
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  };
  const struct {
    float x;
    DWORD colour;
    const char* name;
  } steps[] = {{4, 0xFF00FF00, "first"},       {4, 0x8000FF00, "its colour"}, {28, 0x8000FF00, "moved"},
               {50, 0xFFFF0000, "moved again"}, {50, 0xFFFF0000, "repeated"}};
  ktd3d9::SetFrameSkipping(dev, true);
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    scene(s.x, s.colour);
    Present();
    const std::vector<uint32_t> got = Target();
    const int clipped = ktd3d9::ClippedFrames(dev);
    ktd3d9::SetFrameSkipping(dev, false);
    scene(s.x, s.colour);
    Present();
    EXPECT_EQ(FirstDifference(got, Target()), "none") << "the pixels of a whole execution";
    ktd3d9::SetFrameSkipping(dev, true);
    scene(s.x, s.colour);  // the frame before, for the next step
    Present();
    EXPECT_EQ(ktd3d9::ClippedFrames(dev), clipped);
  }
  // The quad's step from 28 to 50 is the one draw that differs: clipped to its two places.
  scene(28, 0x8000FF00);
  Present();
  const int clipped = ktd3d9::ClippedFrames(dev);
  scene(50, 0x8000FF00);
  Present();
  EXPECT_EQ(ktd3d9::ClippedFrames(dev), clipped + 1);
}

// The player's frames while a movie plays: a new picture's passes then the back buffer; then the
// back buffer alone until the next picture. The back buffer's draws repeating the frame before's
// over the same pictures are not executed, though the passes before them were; those that read a
// new picture are executed clipped to where they draw. Every step leaves the pictures of a device
// drawing every frame.
TEST_F(Frames, TheBackBufferOfAFrameIsComparedAloneWhenPassesComeAndGo) {
  const struct {
    bool pass;
    Change change;
    const char* name;
    int skipped, skippedTails, clipped;  // more than before the step
  } steps[] = {
      {true, kNone, "passes and back buffer", 1, 0, 0},
      {false, kNone, "the back buffer alone, as before", 0, 1, 0},
      {false, kNone, "again: the whole frame repeats", 1, 0, 0},
      {true, kTextureContent, "passes over a new texture: the quad showing them differs", 0, 0, 1},
      {false, kTextureContent, "the back buffer alone", 0, 1, 0},
      {true, kTextureContent, "the same passes again: a new picture to the back buffer", 0, 0, 1},
      {false, kShaderConstant, "the back buffer alone, its program's colour changed", 0, 0, 1},
      {true, kRenderTarget, "the passes into the other target", 0, 0, 1},
      {false, kClearColour, "its clear changed: all of it", 0, 0, 0},
  };
  std::vector<std::vector<uint32_t>> expected;
  ktd3d9::SetFrameSkipping(dev, false);
  ASSERT_EQ(dev->ColorFill(surfaceY, nullptr, 0xFFFF00FF), D3D_OK);
  Frame(kNone);  // the frame before the first step
  Present();
  for (const auto& s : steps) {
    Apply(s.change, true);
    if (s.pass) PassFrame(s.change);
    BackFrame(s.change);
    Present();
    expected.push_back(Pictures());
    Apply(s.change, false);
  }
  ktd3d9::SetFrameSkipping(dev, true);
  ASSERT_EQ(dev->ColorFill(surfaceY, nullptr, 0xFFFF00FF), D3D_OK);
  Frame(kNone);
  Present();
  for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
    const auto& s = steps[i];
    SCOPED_TRACE(s.name);
    const int skipped = ktd3d9::SkippedFrames(dev), tails = ktd3d9::SkippedTails(dev);
    const int clipped = ktd3d9::ClippedFrames(dev);
    const int draws = ktd3d9::GLDraws(dev);
    Apply(s.change, true);
    if (s.pass) PassFrame(s.change);
    BackFrame(s.change);
    Present();
    EXPECT_EQ(ktd3d9::SkippedFrames(dev), skipped + s.skipped);
    EXPECT_EQ(ktd3d9::SkippedTails(dev), tails + s.skippedTails);
    EXPECT_EQ(ktd3d9::ClippedFrames(dev), clipped + s.clipped);
    if (s.skipped || (s.skippedTails && !s.pass)) {
      EXPECT_EQ(ktd3d9::GLDraws(dev), draws) << "nothing reached GL";
    }
    EXPECT_EQ(FirstDifference(Pictures(), expected[i]), "none");
    Apply(s.change, false);
  }
}

// Clipped, a frame keeps outside the clip what the frame before left; so a frame that draws over
// that picture instead of clearing it first (here a small quad that moves, then light added over
// the whole target) is executed whole.
TEST_F(Frames, AFrameDrawingOverTheFrameBeforeIsNotClipped) {
  auto scene = [&](float x) {
    Setup2D(64, 32);
    Rect(x, 10, x + 6, 16, 0xFF0000FF);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    Rect(0, 0, 64, 32, 0xFF101010);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    Present();
  };
  std::vector<std::vector<uint32_t>> runs;
  for (bool skipping : {false, true}) {
    ktd3d9::SetFrameSkipping(dev, skipping);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    Present();
    const int clipped = ktd3d9::ClippedFrames(dev);
    for (float x : {4.0f, 28.0f, 50.0f, 50.0f}) scene(x);
    EXPECT_EQ(ktd3d9::ClippedFrames(dev), clipped);
    runs.push_back(Target());
  }
  EXPECT_EQ(FirstDifference(runs[1], runs[0]), "none");
  EXPECT_EQ(Hex(At(10, 2)), Hex(0xFF404040)) << "four frames of light";
}

// The draws of a frame's back buffer that a later opaque rectangle covers whole are not executed,
// and a clear under it only clears around it; a cover that may let anything through (blending
// with alpha below 1, some channels written, culled, cut by a clip plane or the far plane, alpha
// tested) hides nothing. Every picture is that of a device drawing every command.
TEST_F(Frames, DrawsUnderAnOpaqueRectangleAreLeftOutWithTheSamePictures) {
  enum Cover { kPlain, kBlendedOpaque, kBlendedTranslucent, kSomeChannels, kCulled, kClipPlane, kBeyondFarPlane,
               kAlphaTested, kCrossed, kSmaller };
  const struct {
    Cover cover;
    const char* name;
    bool hides;
  } cases[] = {
      {kPlain, "not blended", true},
      {kBlendedOpaque, "blended, a texture without alpha and opaque vertex colours", true},
      {kBlendedTranslucent, "blended, vertex colours half transparent", false},
      {kSomeChannels, "red and green written", false},
      {kCulled, "culled", false},
      {kClipPlane, "half cut off by a clip plane", false},
      {kBeyondFarPlane, "beyond the far plane", false},
      {kAlphaTested, "alpha tested away", false},
      {kCrossed, "a fan of the four corners whose triangles leave a gap", false},
      {kSmaller, "smaller than the background: hides only the mark", true},
  };
  IDirect3DTexture9* alphaless = MakeTexture(2, 2, D3DFMT_X8R8G8B8, kOtherTexels, 4);
  ASSERT_NE(alphaless, nullptr);
  auto scene = [&](Cover k) {
    BlendedBackground(8, 4, 56, 28, 0xC0FFFFFF);
    Rect(20, 10, 30, 16, 0xFF00FF00);  // a mark on it
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, k == kBlendedOpaque || k == kBlendedTranslucent);
    if (k == kBlendedOpaque || k == kBlendedTranslucent) dev->SetTexture(0, alphaless);
    if (k == kSomeChannels) dev->SetRenderState(D3DRS_COLORWRITEENABLE, 3);
    if (k == kCulled) dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    const float plane[4] = {-1, 0, 0, 32};  // x <= 32
    dev->SetClipPlane(0, plane);
    if (k == kClipPlane) dev->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    if (k == kAlphaTested) {
      dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
      dev->SetRenderState(D3DRS_ALPHAREF, 0x80);
      dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    }
    const DWORD colour = k == kBlendedTranslucent ? 0x80FFFFFF : k == kAlphaTested ? 0x408080FF : 0xFF8080FF;
    if (k == kSmaller) {
      Rect(10, 6, 54, 26, colour);
    } else if (k == kCrossed) {  // top left, bottom right, top right, bottom left
      d3dtest::V842 v[4] = {};
      const float xy[4][2] = {{8, 4}, {56, 28}, {56, 4}, {8, 28}};
      for (int i = 0; i < 4; ++i) v[i].x = xy[i][0], v[i].y = xy[i][1], v[i].color = colour;
      ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof v[0]), D3D_OK);
    } else {
      Rect(8, 4, 56, 28, colour, 0, 0, 1, 1, k == kBeyondFarPlane ? 1.5f : 0.0f);
    }
    dev->SetTexture(0, nullptr);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    dev->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    Rect(40, 12, 48, 20, 0xFFFF0000);  // over the cover
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ktd3d9::SetFrameSkipping(dev, false);
    scene(c.cover);
    Present();
    const std::vector<uint32_t> expected = Target();
    ktd3d9::SetFrameSkipping(dev, true);
    const int hidden = ktd3d9::HiddenDraws(dev);
    scene(c.cover);
    Present();
    EXPECT_EQ(ktd3d9::HiddenDraws(dev) > hidden, c.hides);
    EXPECT_EQ(FirstDifference(Target(), expected), "none");
  }
  EXPECT_EQ(Hex(At(4, 2)), Hex(0xFF203040)) << "the clear around the cover";
  alphaless->Release();
}

// Reading pixels in the middle of a frame sees what the frame drew so far, every frame.
TEST_F(Frames, ReadingBackMidFrameSeesTheDrawnPixels) {
  IDirect3DSurface9* memory = nullptr;
  ASSERT_EQ(dev->CreateOffscreenPlainSurface(32, 16, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &memory, nullptr), D3D_OK);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Frame(kNone);
    EXPECT_EQ(Hex(At(40, 8)), Hex(0xFF00C000)) << "the back buffer, read";
    ASSERT_EQ(dev->GetRenderTargetData(surfaceX, memory), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(memory->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    const uint32_t corner = static_cast<const uint32_t*>(lr.pBits)[0] | 0xFF000000u;
    const uint32_t inside = static_cast<const uint32_t*>(lr.pBits)[lr.Pitch / 4 * 3 + 3] | 0xFF000000u;
    memory->UnlockRect();
    EXPECT_EQ(Hex(corner), Hex(0xFF102030)) << "the target's clear, copied out";
    EXPECT_EQ(Hex(inside), Hex(0xFFFF0000)) << "the target's quad, copied out";
    Present();
  }
  memory->Release();
}

// A frame that draws over what the frame before left (no clear, added light) has that picture
// as an input: it is executed every time.
TEST_F(Frames, AFrameDrawingOverTheFrameBeforeIsAlwaysExecuted) {
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
  Present();
  for (int i = 1; i <= 4; ++i) {
    Setup2D(64, 32);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    Rect(0, 0, 64, 32, 0xFF202020);
    Present();
    EXPECT_EQ(Hex(At(10, 10)), Hex(0xFF000000 | 0x202020u * (uint32_t)i)) << "after " << i << " frames";
  }
}

// The window gets a copy when the back buffer changed or the window lost its pixels: exposed,
// or shown after being hidden.
TEST_F(Frames, TheWindowIsCopiedToOnlyWhenItsPictureChangedOrWasLost) {
  ktd3d9::SetFrameSkipping(dev, true);
  SDL_Window* window = ktwin32::GetSDLWindow(hwnd);
  ASSERT_NE(window, nullptr);
  auto frames = [&](int n) {
    const int copies = ktd3d9::WindowCopies(dev);
    for (int i = 0; i < n; ++i) {
      Frame(kNone);
      Present();
    }
    return ktd3d9::WindowCopies(dev) - copies;
  };
  frames(2);
  EXPECT_EQ(frames(3), 0) << "the same picture again";
  SDL_Event e = {};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_EXPOSED;
  e.window.windowID = SDL_GetWindowID(window);
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  EXPECT_EQ(frames(3), 1) << "exposed: one copy";
  e.window.windowID = SDL_GetWindowID(window) + 1000;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  EXPECT_EQ(frames(2), 0) << "another window exposed";
  ShowWindow(hwnd, SW_HIDE);
  EXPECT_EQ(frames(2), 0) << "hidden";
  ShowWindow(hwnd, SW_SHOW);
  EXPECT_EQ(frames(2), 1) << "shown again";
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1, 0);
  Present();
  EXPECT_EQ(frames(1), 1) << "a new picture";
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

}  // namespace
