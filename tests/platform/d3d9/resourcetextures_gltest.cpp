// Textures made from image resources of this test program (carried by kt_embed_resource, see
// CMakeLists.txt): each equals the texture made from the same file's bytes, texel for texel.
#include <fstream>
#include <iterator>

#include "platform/win32/resources.h"
#include "tests/platform/d3d9/fixture.h"
#include "tests/support/ReadAll.h"

using d3dtest::Gl;
using d3dtest::Hex;

namespace {

const int kSquare = 300;   // RT_RCDATA: resources/square.png, 4 x 4 with alpha
// A bitmap resource starts at the info header, while the .bmp on disk has a file header before it.
// The two inputs differ in bytes, yet must give the same texture.
const int kPicture = 301;  // RT_BITMAP: resources/picture.bmp without its file header, 5 x 3

// The path is built from the source directory, so the working directory of the run does not
// matter. Callers check for an empty result where it would hide a failure.
std::vector<uint8_t> File(const char* name) {
  const std::string bytes = ReadAll(std::string(KT_SOURCE_DIR) + "/tests/platform/d3d9/resources/" + name);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Takes over the caller's reference and releases it after reading, so a surface fresh from a
// getter can be passed straight in and must not be used afterwards.
std::vector<uint32_t> Pixels(IDirect3DSurface9* s) {
  std::vector<uint32_t> px = ktd3d9::ReadSurface(s);
  s->Release();
  return px;
}

// Reads the first slice of level 0, taking 4 bytes per texel. The volume stays the caller's to
// release, and a failed lock gives an empty list, which ExpectSame rejects.
std::vector<uint32_t> Box(IDirect3DVolumeTexture9* t) {
  D3DVOLUME_DESC d;
  t->GetLevelDesc(0, &d);
  D3DLOCKED_BOX box;
  std::vector<uint32_t> px;
  if (FAILED(t->LockBox(0, &box, nullptr, D3DLOCK_READONLY))) return px;
  for (UINT y = 0; y < d.Height; ++y)
    for (UINT x = 0; x < d.Width; ++x) {
      uint32_t v;
      // Rows are RowPitch bytes apart, which may be more than Width * 4. Texel (2, 1) is therefore
      // at RowPitch + 8.
      std::memcpy(&v, static_cast<const uint8_t*>(box.pBits) + y * box.RowPitch + x * 4, 4);
      px.push_back(v);
    }
  t->UnlockBox(0);
  return px;
}

// Equal sizes are required before indexing, and empty lists are refused so that two failed reads
// do not pass as equal. A failing ASSERT leaves this helper, not the test that called it.
void ExpectSame(const std::vector<uint32_t>& fromResource, const std::vector<uint32_t>& fromFile, const std::string& what) {
  ASSERT_EQ(fromResource.size(), fromFile.size()) << what;
  ASSERT_FALSE(fromFile.empty()) << what;
  for (size_t i = 0; i < fromFile.size(); ++i)
    EXPECT_EQ(Hex(fromResource[i]), Hex(fromFile[i])) << what << ": texel " << i;
}

}  // namespace

TEST_F(Gl, TexturesFromResourcesEqualTheSameFilesInMemory) {
  const struct {
    int id;
    const char* file;
  } images[] = {{kSquare, "square.png"}, {kPicture, "picture.bmp"}};
  for (const auto& image : images) {
    const std::vector<uint8_t> bytes = File(image.file);
    ASSERT_FALSE(bytes.empty()) << image.file;
    // One level tests the image itself; D3DX_DEFAULT asks for the whole mipmap chain, which for
    // the 4 x 4 image means 4, 2 and 1, three levels.
    for (UINT levels : {1u, (UINT)D3DX_DEFAULT}) {
      IDirect3DTexture9 *r = nullptr, *f = nullptr;
      D3DXIMAGE_INFO ri = {}, fi = {};
      // The number travels in the name pointer, as MAKEINTRESOURCEA packs it. The module is named
      // here and left null for the cube and volume textures, so both ways of meaning the running
      // program are used.
      ASSERT_EQ(D3DXCreateTextureFromResourceExA(dev, GetModuleHandleA(nullptr), MAKEINTRESOURCEA(image.id), 0, 0,
                                                 levels, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                 D3DX_DEFAULT, 0, &ri, nullptr, &r),
                D3D_OK)
          << image.file;
      ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(dev, bytes.data(), (UINT)bytes.size(), 0, 0, levels, 0,
                                                    D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                    &fi, nullptr, &f),
                D3D_OK);
      // These structures describe the source image rather than the texture, so they show that both
      // paths read the same header values.
      EXPECT_EQ(ri.Width, fi.Width);
      EXPECT_EQ(ri.Height, fi.Height);
      EXPECT_EQ(ri.Format, fi.Format) << image.file;
      // Must hold before the loop, which takes its count from one texture and asks both for that
      // level.
      ASSERT_EQ(r->GetLevelCount(), f->GetLevelCount());
      for (UINT l = 0; l < f->GetLevelCount(); ++l) {
        IDirect3DSurface9 *rs = nullptr, *fs = nullptr;
        r->GetSurfaceLevel(l, &rs);
        f->GetSurfaceLevel(l, &fs);
        ExpectSame(Pixels(rs), Pixels(fs), std::string(image.file) + " level " + std::to_string(l));
      }
      r->Release();
      f->Release();
    }
  }

  const std::vector<uint8_t> square = File("square.png");
  IDirect3DCubeTexture9 *rc = nullptr, *fc = nullptr;
  // Size 0 takes the edge length from the image, and a single level is enough, as mipmaps were
  // compared above.
  ASSERT_EQ(D3DXCreateCubeTextureFromResourceExA(dev, nullptr, MAKEINTRESOURCEA(kSquare), 0, 1, 0, D3DFMT_UNKNOWN,
                                                 D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &rc),
            D3D_OK);
  ASSERT_EQ(D3DXCreateCubeTextureFromFileInMemoryEx(dev, square.data(), (UINT)square.size(), 0, 1, 0, D3DFMT_UNKNOWN,
                                                    D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &fc),
            D3D_OK);
  // The face constants run from 0 to 5, so the counter can be cast to them.
  for (int face = 0; face < 6; ++face) {
    IDirect3DSurface9 *rs = nullptr, *fs = nullptr;
    rc->GetCubeMapSurface((D3DCUBEMAP_FACES)face, 0, &rs);
    fc->GetCubeMapSurface((D3DCUBEMAP_FACES)face, 0, &fs);
    ExpectSame(Pixels(rs), Pixels(fs), "cube face " + std::to_string(face));
  }
  rc->Release();
  fc->Release();

  IDirect3DVolumeTexture9 *rv = nullptr, *fv = nullptr;
  ASSERT_EQ(D3DXCreateVolumeTextureFromResourceExA(dev, nullptr, MAKEINTRESOURCEA(kSquare), 0, 0, 0, 1, 0,
                                                   D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                   nullptr, nullptr, &rv),
            D3D_OK);
  ASSERT_EQ(D3DXCreateVolumeTextureFromFileInMemoryEx(dev, square.data(), (UINT)square.size(), 0, 0, 0, 1, 0,
                                                      D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                      nullptr, nullptr, &fv),
            D3D_OK);
  // Box leaves the references alone, unlike Pixels, so both volumes are still released below.
  ExpectSame(Box(rv), Box(fv), "volume");
  rv->Release();
  fv->Release();
}

// No such resource, a name that is not a number, a bitmap resource whose header is cut off: each
// fails with D3DXERR_INVALIDDATA and nothing made.
TEST_F(Gl, MissingOrDamagedImageResourcesFail) {
  // The first field announces a 40-byte header, but only 20 bytes exist. The array is static so
  // that it stays valid after the test, as nothing here takes the registration back.
  static const uint8_t cut[20] = {40, 0, 0, 0, 4, 0, 0, 0};
  ASSERT_TRUE(ktwin32::RegisterResource(RT_BITMAP, MAKEINTRESOURCEA(302), cut, sizeof cut));
  // The vector's element type is spelled out because the list mixes LPSTR values with a string
  // literal.
  for (LPCSTR name : std::vector<LPCSTR>{MAKEINTRESOURCEA(999), "square", MAKEINTRESOURCEA(302)}) {
    // The value 1 is a marker that is never dereferenced. It proves that a failing call writes
    // null to its output instead of leaving it untouched.
    IDirect3DTexture9* t = reinterpret_cast<IDirect3DTexture9*>(1);
    IDirect3DCubeTexture9* c = reinterpret_cast<IDirect3DCubeTexture9*>(1);
    IDirect3DVolumeTexture9* v = reinterpret_cast<IDirect3DVolumeTexture9*>(1);
    EXPECT_EQ(D3DXCreateTextureFromResourceExA(dev, nullptr, name, 0, 0, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 0, 0,
                                               0, nullptr, nullptr, &t),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(D3DXCreateCubeTextureFromResourceExA(dev, nullptr, name, 0, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 0, 0,
                                                   0, nullptr, nullptr, &c),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(D3DXCreateVolumeTextureFromResourceExA(dev, nullptr, name, 0, 0, 0, 1, 0, D3DFMT_UNKNOWN,
                                                     D3DPOOL_MANAGED, 0, 0, 0, nullptr, nullptr, &v),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(v, nullptr);
  }
}
