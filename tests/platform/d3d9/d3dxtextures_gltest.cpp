// D3DX texture calls over the device: creation at the exact size, conversions into surfaces,
// image files at their size and format, cube and volume fills.
#include <cmath>

#include "tests/platform/d3d9/fixture.h"
#include "tests/platform/d3dx9/images.h"

using d3dtest::Diff;
using d3dtest::Gl;
using d3dtest::Hex;

namespace {
// Reads one mip level as 32-bit pixels, row by row. GetSurfaceLevel adds a reference, which is
// dropped here, so the caller keeps owning the texture alone.
std::vector<uint32_t> Level(IDirect3DTexture9* t, UINT level) {
  IDirect3DSurface9* s = nullptr;
  t->GetSurfaceLevel(level, &s);
  std::vector<uint32_t> px = ktd3d9::ReadSurface(s);
  s->Release();
  return px;
}
}  // namespace

TEST_F(Gl, D3DXCreateTextureKeepsTheExactSize) {
  struct Case {
    // The sizes are not powers of two except for 1024x1024, so a rounded size would show. One
    // requested level stays one even there, while D3DX_DEFAULT on 5x3 halves down through 2x1 to
    // 1x1, three levels.
    D3DFORMAT asked, stored;
    UINT w, h, levels, wantLevels;
  } cases[] = {
      {D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, 100, 37, 1, 1},
      {D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 1024, 1024, 1, 1},
      {D3DFMT_A4R4G4B4, D3DFMT_A4R4G4B4, 5, 3, D3DX_DEFAULT, 3},
      {D3DFMT_R8G8B8, D3DFMT_R8G8B8, 7, 9, 1, 1},  // no 32-bit substitute: 3-byte uploads copy rows
  };
  for (const Case& c : cases) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(D3DXCreateTexture(dev, c.w, c.h, c.levels, 0, c.asked, D3DPOOL_MANAGED, &t), D3D_OK);
    D3DSURFACE_DESC d;
    t->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Width, c.w);
    EXPECT_EQ(d.Height, c.h);
    EXPECT_EQ(d.Format, c.stored) << "asked " << c.asked;
    EXPECT_EQ(t->GetLevelCount(), c.wantLevels) << c.w << "x" << c.h;
    std::vector<uint32_t> px = Level(t, 0);
    // Alpha is masked off because the formats without it read as 1 even when their bytes are zero.
    EXPECT_EQ(px[0] & 0xFFFFFF, 0u) << "new textures start zeroed";
    t->Release();
  }
}

TEST_F(Gl, LoadSurfaceFromMemoryConverts) {
  struct Case {
    const char* why;
    D3DFORMAT src, dst;
    // The bytes are in memory order, blue first. In the A4R4G4B4 case 0x3F is cut to 3 and reads
    // back as 0x33; rounding to the nearest step would give 4 and 0x44, so the case tells the two
    // apart.
    std::vector<uint8_t> pixel;  // one source pixel, repeated
    uint32_t want;
  } cases[] = {
      {"R8G8B8 into X8R8G8B8: alpha 1", D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, {0x30, 0x20, 0x10}, 0xFF102030},
      {"A8R8G8B8 into X8R8G8B8 (the movie picture)", D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, {0x30, 0x20, 0x10, 0x00}, 0xFF102030},
      {"R8G8B8 into A8R8G8B8: alpha 1", D3DFMT_R8G8B8, D3DFMT_A8R8G8B8, {0x30, 0x20, 0x10}, 0xFF102030},
      {"A8R8G8B8 into A4R4G4B4 by the high nibble", D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, {0x3F, 0x2F, 0x1F, 0x8F}, 0x88112233},
      {"A4R4G4B4 into A8R8G8B8", D3DFMT_A4R4G4B4, D3DFMT_A8R8G8B8, {0x21, 0x83}, 0x88332211},
      {"L8 into X8R8G8B8", D3DFMT_L8, D3DFMT_X8R8G8B8, {0x7F}, 0xFF7F7F7F},
      {"A8R8G8B8 into A8R8G8B8 copies", D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8, {1, 2, 3, 4}, 0x04030201},
  };
  for (const Case& c : cases) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(3, 2, 1, 0, c.dst, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    IDirect3DSurface9* s = nullptr;
    t->GetSurfaceLevel(0, &s);
    // For a 3-byte format this makes 14 bytes a row, of which 9 are pixels.
    const UINT bpp = (UINT)c.pixel.size(), pitch = 3 * bpp + 5;  // rows padded: the pitch is honoured
    // The filler differs from the pixels, so a reader that ignores the pitch takes 0xEE bytes into
    // its second row and fails.
    std::vector<uint8_t> src(pitch * 2, 0xEE);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) std::memcpy(&src[y * pitch + x * bpp], c.pixel.data(), bpp);
    RECT r = {0, 0, 3, 2};
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(s, nullptr, nullptr, src.data(), c.src, pitch, nullptr, &r, D3DX_FILTER_NONE, 0), D3D_OK)
        << c.why;
    std::vector<uint32_t> px = ktd3d9::ReadSurface(s);
    for (uint32_t p : px) EXPECT_LE(Diff(p, c.want), 1) << c.why << ": read " << Hex(p);
    s->Release();
    t->Release();
  }
  // Refusals.
  IDirect3DTexture9* t = nullptr;
  dev->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
  IDirect3DSurface9* s = nullptr;
  t->GetSurfaceLevel(0, &s);
  // The 64 bytes also cover the 3x3 rectangle at pitch 12, so that call has enough source data and
  // is refused for the size of the surface.
  uint32_t buf[16] = {};
  RECT r = {0, 0, 2, 2}, big = {0, 0, 3, 3};
  EXPECT_EQ(D3DXLoadSurfaceFromMemory(s, nullptr, nullptr, nullptr, D3DFMT_A8R8G8B8, 8, nullptr, &r, D3DX_FILTER_NONE, 0),
            D3DERR_INVALIDCALL) << "no source";
  EXPECT_EQ(D3DXLoadSurfaceFromMemory(s, nullptr, nullptr, buf, (D3DFORMAT)999, 8, nullptr, &r, D3DX_FILTER_NONE, 0),
            D3DERR_INVALIDCALL) << "unknown format";
  EXPECT_EQ(D3DXLoadSurfaceFromMemory(s, nullptr, nullptr, buf, D3DFMT_A8R8G8B8, 12, nullptr, &big, D3DX_FILTER_NONE, 0),
            D3DERR_INVALIDCALL) << "a rectangle larger than the surface";
  // Two pixels of 4 bytes need a pitch of at least 8.
  EXPECT_EQ(D3DXLoadSurfaceFromMemory(s, nullptr, nullptr, buf, D3DFMT_A8R8G8B8, 4, nullptr, &r, D3DX_FILTER_NONE, 0),
            D3DERR_INVALIDCALL) << "a pitch shorter than a row";
  s->Release();
  t->Release();
}

TEST_F(Gl, TextureFromFileInMemoryAtTheFilesSizeAndFormat) {
  // Fifteen different pixels as red, green, blue, alpha. A swapped channel or a turned row shows,
  // and the blue one with alpha 0 shows whether colour survives under a zero alpha.
  std::vector<uint8_t> px = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 255, 40, 50, 60, 64,
                             70, 80, 90, 255, 1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 11, 12, 13, 255,
                             14, 15, 16, 255, 17, 18, 19, 255, 20, 21, 22, 255, 23, 24, 25, 255, 26, 27, 28, 255};
  struct Case {
    const char* why;
    std::vector<uint8_t> file;
    D3DFORMAT format;
    bool alpha;
  } cases[] = {
      {"PNG with alpha", imgtest::Png(5, 3, px, true), D3DFMT_A8R8G8B8, true},
      {"BMP", imgtest::Bmp24(5, 3, px), D3DFMT_X8R8G8B8, false},
      {"TGA, bottom-left origin", imgtest::Tga32(5, 3, px, false, false), D3DFMT_A8R8G8B8, true},
  };
  for (const Case& c : cases) {
    for (UINT levels : {1u, (UINT)D3DX_DEFAULT}) {
      IDirect3DTexture9* t = nullptr;
      D3DXIMAGE_INFO info = {};
      // D3DX_DEFAULT_NONPOW2 keeps the 5x3 of the file, where D3DX_DEFAULT would round up to 8x4.
      // D3DFMT_UNKNOWN takes the format from the file as well.
      ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(dev, c.file.data(), (UINT)c.file.size(), D3DX_DEFAULT_NONPOW2,
                                                    D3DX_DEFAULT_NONPOW2, levels, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                    D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &t),
                D3D_OK)
          << c.why;
      D3DSURFACE_DESC d;
      t->GetLevelDesc(0, &d);
      EXPECT_EQ(d.Width, 5u) << c.why;
      EXPECT_EQ(d.Height, 3u) << c.why;
      EXPECT_EQ(d.Format, c.format) << c.why;
      EXPECT_EQ(info.Width, 5u);
      EXPECT_EQ(t->GetLevelCount(), levels == 1 ? 1u : 3u) << c.why << ": D3DX_DEFAULT is the full chain 5x3, 2x1, 1x1";
      std::vector<uint32_t> got = Level(t, 0);
      for (int i = 0; i < 15; ++i) {
        const uint8_t* s = &px[i * 4];
        // The pixel 0, 255, 0, 128 is expected as 0x8000FF00 from the PNG and the TGA, and as
        // 0xFF00FF00 from the BMP, which has no alpha.
        uint32_t want = (c.alpha ? (uint32_t)s[3] : 255u) << 24 | s[0] << 16 | s[1] << 8 | s[2];
        EXPECT_EQ(Hex(got[i]), Hex(want)) << c.why << ": pixel " << i % 5 << "," << i / 5;
      }
      t->Release();
    }
  }
  std::vector<uint8_t> grey(8 * 8, 77);
  std::vector<uint8_t> jpg = imgtest::Jpeg(8, 8, grey, true);
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(dev, jpg.data(), (UINT)jpg.size(), 0, 0, 1, 0, D3DFMT_UNKNOWN,
                                                D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t),
            D3D_OK);
  D3DSURFACE_DESC d;
  t->GetLevelDesc(0, &d);
  EXPECT_EQ(d.Format, D3DFMT_L8) << "a grey JPEG";
  // 77 is 0x4D. JPEG is lossy, so a small difference is allowed.
  EXPECT_LE(Diff(Level(t, 0)[9], 0xFF4D4D4D), 2);
  t->Release();

  std::vector<uint8_t> junk(64, 0x33);
  // A pointer that is not null and is never followed: the check below can then tell that the
  // failed call itself set it to null.
  t = reinterpret_cast<IDirect3DTexture9*>(1);
  EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(dev, junk.data(), (UINT)junk.size(), 0, 0, 1, 0, D3DFMT_UNKNOWN,
                                                D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &t),
            D3DXERR_INVALIDDATA);
  EXPECT_EQ(t, nullptr);
  IDirect3DTexture9* r = nullptr;
  EXPECT_TRUE(FAILED(D3DXCreateTextureFromResourceExA(dev, nullptr, "1", 0, 0, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 0, 0,
                                                      0, nullptr, nullptr, &r)));
}

namespace {
// The fill callback gives a texel its own direction as a colour, moving -1..1 into 0..1: (1,0,0)
// becomes (1, 0.5, 0.5), read as about 0xFF8080. The directions are normalised first, since a
// point on a cube face is farther from the middle towards the corners.
void NormalFill(D3DXVECTOR4* out, const D3DXVECTOR3* dir, const D3DXVECTOR3*, LPVOID) {
  D3DXVECTOR3 n;
  D3DXVec3Normalize(&n, dir);
  *out = {n.x * 0.5f + 0.5f, n.y * 0.5f + 0.5f, n.z * 0.5f + 0.5f, 1.0f};
}
}  // namespace

TEST_F(Gl, NormalisationCubeSamplesItsDirections) {
  IDirect3DCubeTexture9* cube = nullptr;
  // Zero levels asks for the full chain: 16, 8, 4, 2 and 1 make five.
  ASSERT_EQ(D3DXCreateCubeTexture(dev, 16, 0, 0, D3DFMT_A1R5G5B5, D3DPOOL_MANAGED, &cube), D3D_OK);
  EXPECT_EQ(cube->GetLevelCount(), 5u);
  ASSERT_EQ(D3DXFillCubeTexture(cube, NormalFill, nullptr), D3D_OK);
  // Sample it in the direction of each axis through a generated texture coordinate.
  IDirect3DSurface9* s = nullptr;
  IDirect3DTexture9* t = MakeTarget(1, 1, D3DFMT_A8R8G8B8, &s);
  dev->SetRenderTarget(0, s);
  // Six axis directions, one through the middle of each cube face, so exchanged or mirrored faces
  // give a wrong colour.
  struct Case {
    float dx, dy, dz;
    uint32_t want;
  } cases[] = {{1, 0, 0, 0xFFFF8080}, {-1, 0, 0, 0xFF008080}, {0, 1, 0, 0xFF80FF80},
               {0, -1, 0, 0xFF800080}, {0, 0, 1, 0xFF8080FF}, {0, 0, -1, 0xFF808000}};
  for (const Case& c : cases) {
    Setup2D(1, 1);
    // A cube is looked up by a direction, so the coordinate needs three components. The format is
    // set after Setup2D and must match V.
    dev->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
    dev->SetTexture(0, cube);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // The four corners carry the same direction, so interpolation leaves it unchanged at the
    // pixel.
    struct V {
      float x, y, z, u, v, w;
    } v[4] = {{0, 0, 0, c.dx, c.dy, c.dz}, {1, 0, 0, c.dx, c.dy, c.dz}, {1, 1, 0, c.dx, c.dy, c.dz}, {0, 1, 0, c.dx, c.dy, c.dz}};
    dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(V));
    uint32_t p = ktd3d9::ReadSurface(s)[0];
    // Five bits a channel give steps of 255/31, about 8, and 0.5 falls between two of them, hence
    // the wide tolerance.
    EXPECT_LE(Diff(p, c.want), 9) << "direction " << c.dx << "," << c.dy << "," << c.dz << ": read " << Hex(p);
  }
  dev->SetTexture(0, nullptr);
  cube->Release();
  s->Release();
  t->Release();
}
