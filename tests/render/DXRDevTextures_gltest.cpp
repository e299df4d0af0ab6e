// Textures by handle on the real device: loading image bytes, the normalisation cube, and bad
// input (sizes, kinds, undecodable bytes, unknown handles) answered with a log line and 0.
#include "tests/render/DeviceFixture.h"
#include "tests/render/RenderLog.h"

namespace {

// "D3D 建立2D材質失敗" in Big5, the start of the engine's texture-failure messages.
const std::string kFailed2D = "D3D \xAB\xD8\xA5\xDF" "2D\xA7\xF7\xBD\xE8\xA5\xA2\xB1\xD1";

// A 24-bit bottom-up BMP of w x h pixels (0xRRGGBB, top row first).
std::vector<uint8_t> Bmp(int w, int h, const std::vector<uint32_t>& rgb) {
  int row = (w * 3 + 3) & ~3;
  std::vector<uint8_t> b(54 + size_t(row) * h, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, uint32_t(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(w));
  put32(22, uint32_t(h));
  b[26] = 1, b[28] = 24;
  put32(34, uint32_t(row * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t c = rgb[size_t(y) * w + x];
      uint8_t* p = &b[54 + size_t(h - 1 - y) * row + size_t(x) * 3];
      p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16);
    }
  return b;
}

using Textures = DeviceTest;

TEST_F(Textures, LoadTextureReadsTheFileAtItsSize) {
  std::vector<uint8_t> file = Bmp(3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0, 0x808080});
  int h = dev->LoadTexture("tiny.bmp", int(file.size()), kTex2D, file.data());
  ASSERT_NE(h, 0);
  DXTexture* t = dev->textures.Get(h);
  EXPECT_EQ(t->width, 3);
  EXPECT_EQ(t->height, 2);
  IDirect3DSurface9* s = nullptr;
  static_cast<IDirect3DTexture9*>(t->texture)->GetSurfaceLevel(0, &s);
  Picture p = ReadPicture(s);
  s->Release();
  ASSERT_EQ(p.width, 3);
  EXPECT_EQ(p.At(0, 0), 0xFFFF0000u) << "the file's top row is row 0";
  EXPECT_EQ(p.At(2, 1), 0xFF808080u);
  EXPECT_EQ(static_cast<IDirect3DTexture9*>(t->texture)->GetLevelCount(), 1u) << "no mip flag";
  int mipped = dev->LoadTexture("tiny.bmp", int(file.size()), kTex2D | kTexMipChain, file.data());
  EXPECT_EQ(static_cast<IDirect3DTexture9*>(dev->textures.Get(mipped)->texture)->GetLevelCount(), 2u);
}

// Every kind from both sources: image bytes in memory and image resource 300 of this program
// (tests/platform/d3d9/resources/square.png), both 4 x 4. A 1D load makes a 2D texture.
TEST_F(Textures, EachKindLoadsFromMemoryAndFromAResource) {
  const std::vector<uint8_t> file = Bmp(4, 4, std::vector<uint32_t>(16, 0x336699));
  const char* resource = reinterpret_cast<const char*>(intptr_t(300));
  struct Case {
    uint32_t flags;
    D3DRESOURCETYPE type;
    uint32_t kind;  // of the record
  } cases[] = {
      {kTex2D, D3DRTYPE_TEXTURE, kTex2D},
      {kTexCube, D3DRTYPE_CUBETEXTURE, kTexCube},
      {kTexVolume, D3DRTYPE_VOLUMETEXTURE, kTexVolume},
      {kTex1D, D3DRTYPE_TEXTURE, kTex2D},
      {kTexCube | kTexVolume, D3DRTYPE_CUBETEXTURE, kTexCube},  // the first kind bit set wins
  };
  RenderLog log;
  for (const Case& c : cases) {
    for (bool fromResource : {false, true}) {
      SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags
                                      << (fromResource ? " from a resource" : " from memory"));
      int h = fromResource ? dev->LoadTexture(resource, 0, c.flags | kTexResource, nullptr)
                           : dev->LoadTexture("square.bmp", int(file.size()), c.flags, file.data());
      ASSERT_NE(h, 0);
      DXTexture* t = dev->textures.Get(h);
      EXPECT_EQ(t->texture->GetType(), c.type);
      EXPECT_EQ(t->Kind(), c.kind);
      EXPECT_EQ(t->width, 4);
      dev->ReleaseTexture(h);
    }
  }
  EXPECT_TRUE(log.Texts().empty());
}

TEST_F(Textures, BadInputLogsAndGivesNoHandle) {
  std::vector<uint8_t> junk(64, 0x5A);
  struct Case {
    const char* name;
    int (*make)(DXRDev&, const std::vector<uint8_t>&);
    std::string log;  // expected log line; empty = any or none
  } cases[] = {
      {"a 0 x 0 texture", [](DXRDev& d, const std::vector<uint8_t>&) {
         defTextureDesc desc;
         InitTextureDesc(&desc, 0, 0, 4, nullptr, kTex2D, 1, D3DFMT_A8R8G8B8, 0, D3DPOOL_MANAGED, 1, 0, 0);
         return d.CreateTexture(&desc);
       }, kFailed2D + " 0 0"},
      {"undecodable image bytes", [](DXRDev& d, const std::vector<uint8_t>& j) {
         return d.LoadTexture("junk.png", int(j.size()), kTex2D, j.data());
       }, kFailed2D + " junk.png"},
      {"no bytes at all", [](DXRDev& d, const std::vector<uint8_t>&) {
         return d.LoadTexture("empty.png", 0, kTex2D, nullptr);
       }, kFailed2D + " empty.png"},
      {"a resource: none hold images here", [](DXRDev& d, const std::vector<uint8_t>&) {
         return d.LoadTexture(reinterpret_cast<const char*>(intptr_t(129)), 0, kTex2D | kTexResource, nullptr);
       }, kFailed2D + " 129"},
      {"a volume render target", [](DXRDev& d, const std::vector<uint8_t>&) {
         return d.CreateRenderTarget(16, 16, kTexVolume, 4, 0);
       }, "CreateRenderTarget failed! (16,16)"},
      {"a render target of no kind", [](DXRDev& d, const std::vector<uint8_t>&) {
         return d.CreateRenderTarget(16, 16, kTexDepth, 0, 0);
       }, ""},
      {"a zero-sized normal cube", [](DXRDev& d, const std::vector<uint8_t>&) {
         return d.CreateNormalCube(0);
       }, ""},
  };
  for (const Case& c : cases) {
    RenderLog log;
    EXPECT_EQ(c.make(*dev, junk), 0) << c.name;
    auto texts = log.Texts();
    if (!c.log.empty()) {
      EXPECT_TRUE(RenderLog::Has(texts, c.log)) << c.name;
    }
  }
  EXPECT_EQ(dev->textures.Count(), 0) << "failures take no handle";
  // Handles nobody was given: nothing bound, nothing uploaded, nothing copied.
  uint32_t px[4] = {0};
  dev->SetTexture(99, 0);
  dev->SetTexture(-1, 0);
  dev->UpdateTexture(99, px, 4, 0, 0, 0);
  dev->SetRenderTarget(99, 0, 0);
  dev->CopyRenderTarget(99, 0);
  dev->CopyRenderTarget(0, 98);
  IDirect3DBaseTexture9* bound = reinterpret_cast<IDirect3DBaseTexture9*>(1);
  dev->device->GetTexture(0, &bound);
  EXPECT_EQ(bound, nullptr);

  // Pixels smaller than the format they are said to be in (two bytes a pixel, format 0 = three):
  // refused with a line that says why the texture did not change.
  const std::vector<uint32_t> white(4 * 4, 0xFFFFFFFF);
  int t = MakeTexture(4, 4, white);
  std::vector<uint8_t> narrow(4 * 4 * 2, 0);
  RenderLog log;
  dev->UpdateTexture(t, narrow.data(), 2, 0, 0, 0);
  EXPECT_TRUE(RenderLog::Has(log.Texts(), "DXTexture::Upload: 2 bytes a pixel do not match format 20"));
  IDirect3DSurface9* s = nullptr;
  static_cast<IDirect3DTexture9*>(dev->textures.Get(t)->texture)->GetSurfaceLevel(0, &s);
  Picture p = ReadPicture(s);
  s->Release();
  EXPECT_EQ(p.At(3, 3), 0xFFFFFFFFu) << "the texture keeps its pixels";
  dev->ReleaseTexture(t);
}

TEST_F(Textures, NormalCubeHoldsEachTexelsDirection) {
  int h = dev->CreateNormalCube(8);
  ASSERT_NE(h, 0);
  DXTexture* t = dev->textures.Get(h);
  EXPECT_EQ(t->width, 8);
  EXPECT_EQ(t->Kind(), uint32_t(kTexCube));
  IDirect3DSurface9* face = nullptr;
  static_cast<IDirect3DCubeTexture9*>(t->texture)->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_X, 0, &face);
  Picture p = ReadPicture(face);
  face->Release();
  ASSERT_EQ(p.width, 8);
  // The middle of +X points along +x: (1, 0, 0) -> (1, 0.5, 0.5) in five-bit channels.
  EXPECT_GE(p.R(4, 4), 240) << Hex(p.At(4, 4));
  EXPECT_NEAR(p.G(4, 4), 128, 20) << Hex(p.At(4, 4));
  EXPECT_NEAR(p.B(4, 4), 128, 20) << Hex(p.At(4, 4));
}

}  // namespace
