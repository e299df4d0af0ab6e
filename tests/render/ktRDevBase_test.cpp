// The device-independent half of the render-device interface: the matrix mirror and its cache,
// the font list, colour packing and the texture description, over a recording device.
#include <gtest/gtest.h>

#include <cmath>

#include "render/ktFontBase.h"
#include "render/ktRDevice.h"
#include "tests/render/RecordingDevice.h"

namespace {

// Exercises the shared render-device base through a RecordingDevice, which logs calls that reach
// the device. The matrix tests treat world, view and projection as inputs to a lazy cache of
// products: a getter computes its product and marks it valid in matrixValid, and changing an input
// clears the bits of the products built from it. The remaining tests cover font ownership, colour
// packing, texture lookup and rectangle drawing; some swap the global g_RDevice.device and must
// put the old pointer back before the local device dies.
const uint32_t kAllBits = 0x7FFF2;  // the sixteen cache bits

// A default KTMATRIX is the identity, so filling the fourth row is enough; with row vectors the
// translation sits in elements 12 to 14.
KTMATRIX Translation(float x, float y, float z) {
  KTMATRIX m;
  m[12] = x, m[13] = y, m[14] = z;
  return m;
}

KTMATRIX Scaling(float s) {
  KTMATRIX m;
  m[0] = m[5] = m[10] = s;
  return m;
}

void ExpectNear(const KTMATRIX& a, const KTMATRIX& b, const char* what) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], 1e-5) << what << " element " << i;
}

// Calls the sixteen getters so that their cache bits become set; the results in m are thrown away.
// A new cached product needs a call here and its bit in kAllBits, or the mask test does not cover
// it.
void FillCache(ktRDevBase& d) {
  KTMATRIX m;
  d.GetWorldView(&m), d.GetWorldViewInverse(&m), d.GetWorldViewInverseTranspose(&m);
  d.GetWorldViewProjection(&m), d.GetWorldViewProjectionTranspose(&m);
  d.GetWorldViewProjectionInverse(&m), d.GetWorldViewProjectionInverseTranspose(&m);
  d.GetWorldInverse(&m), d.GetWorldInverseTranspose(&m);
  d.GetViewInverse(&m), d.GetViewInverseTranspose(&m), d.GetViewProjection(&m);
  d.GetViewProjectionInverse(&m), d.GetViewProjectionInverseTranspose(&m);
  d.GetProjectionInverse(&m), d.GetProjectionInverseTranspose(&m);
}

// World occurs in 9 products, view in 12 and projection in 9. A view change, for example, leaves
// 0x7FFF2 & ~0x1FFC2 = 0x60030, the bits for the inverses of world and projection and their
// transposes. Clearing too little would serve stale matrices and clearing too much would waste
// work, so the whole mask is compared.
TEST(RDevBaseMatrices, EveryChangeClearsExactlyTheProductsThatContainIt) {
  const KTMATRIX m = Translation(1, 2, 3);
  struct Case {
    const char* name;
    void (*change)(ktRDevBase&, const KTMATRIX*);
    uint32_t cleared;
  } cases[] = {
      {"StoreWorld", [](ktRDevBase& d, const KTMATRIX* x) { d.StoreWorld(x); }, 0xFF2},
      {"StoreWorldIdentity", [](ktRDevBase& d, const KTMATRIX*) { d.StoreWorldIdentity(); }, 0xFF2},
      {"StoreMultiplyWorld", [](ktRDevBase& d, const KTMATRIX* x) { d.StoreMultiplyWorld(x); }, 0xFF2},
      {"SetWorld", [](ktRDevBase& d, const KTMATRIX* x) { d.SetWorld(x); }, 0xFF2},
      {"StoreView", [](ktRDevBase& d, const KTMATRIX* x) { d.StoreView(x); }, 0x1FFC2},
      {"StoreViewIdentity", [](ktRDevBase& d, const KTMATRIX*) { d.StoreViewIdentity(); }, 0x1FFC2},
      {"StoreMultiplyView", [](ktRDevBase& d, const KTMATRIX* x) { d.StoreMultiplyView(x); }, 0x1FFC2},
      {"StoreProjection", [](ktRDevBase& d, const KTMATRIX* x) { d.StoreProjection(x); }, 0x79F00},
      {"StorePerspective", [](ktRDevBase& d, const KTMATRIX*) { d.StorePerspective(60, 1.5f, 1, 100); }, 0x79F00},
      {"SetProjection", [](ktRDevBase& d, const KTMATRIX* x) { d.SetProjection(x); }, 0x79F00},
  };
  for (const Case& c : cases) {
    RecordingDevice d;
    EXPECT_EQ(d.matrixValid, 0u);
    FillCache(d);
    ASSERT_EQ(d.matrixValid, kAllBits) << c.name;
    c.change(d, &m);
    EXPECT_EQ(d.matrixValid, kAllBits & ~c.cleared) << c.name;
  }
}

// Row vectors meet the world matrix first, so products read left to right as W x V x P.
TEST(RDevBaseMatrices, DerivedMatricesFollowRowVectorProducts) {
  RecordingDevice d;
  KTMATRIX w = Translation(1, 2, 3), v = Scaling(2), p;
  MatrixPerspective(&p, 1.0f, 1.25f, 1, 50);
  d.StoreWorld(&w), d.StoreView(&v), d.StoreProjection(&p);
  KTMATRIX out;
  ExpectNear(*d.GetWorldView(&out), w * v, "W x V");
  ExpectNear(*d.GetViewProjection(&out), v * p, "V x P");
  ExpectNear(*d.GetWorldViewProjection(&out), w * (v * p), "W x V x P");
  // Row 0x200 is the transpose of W x V x P itself, not of its inverse.
  ExpectNear(*d.GetWorldViewProjectionTranspose(&out), (w * v * p).Transpose(), "0x200");
  ExpectNear(*d.GetWorldViewProjectionInverseTranspose(&out), (w * v * p).Inverse().Transpose(),
             "0x800");
  ExpectNear(*d.GetWorldInverse(&out), w.Inverse(), "inverse W");
  ExpectNear(*d.GetViewInverseTranspose(&out), v.Inverse().Transpose(), "0x4000");
  ExpectNear(*d.GetProjectionInverse(&out), p.Inverse(), "inverse P");
  KTMATRIX wv;
  d.GetWorldView(&wv);
  ExpectNear(*d.GetWorldViewInverse(&out) * wv, KTMATRIX(), "inverse(W x V) x (W x V)");
}

TEST(RDevBaseMatrices, CachedValuesAreReusedUntilTheirInputsChange) {
  RecordingDevice d;
  KTMATRIX w = Translation(5, 0, 0), out;
  d.StoreWorld(&w);
  // These three calls fill cache slots 1, 11 and 9, the positions the getters have in FillCache
  // counted from 0. Marks planted before the fill would be overwritten.
  d.GetWorldViewInverse(&out);
  d.GetViewProjection(&out);
  d.GetViewInverse(&out);
  // Mark the cache entries; a getter that recomputed would overwrite the mark.
  d.cache[1][0] = 42;   // inverse(W x V)
  d.cache[11][0] = 43;  // V x P
  d.cache[9][0] = 44;   // inverse(V)
  EXPECT_EQ(d.GetWorldViewInverse(&out)->m[0], 42) << "computed twice without a change";
  // The same matrix is set again, and that still counts as a change: the setter is not expected to
  // compare values.
  d.SetWorld(&w);
  EXPECT_NE(d.GetWorldViewInverse(&out)->m[0], 42) << "stale after SetWorld";
  EXPECT_EQ(d.GetViewProjection(&out)->m[0], 43) << "SetWorld must not clear V x P";
  KTMATRIX p = Scaling(3);
  d.SetProjection(&p);
  EXPECT_EQ(d.GetViewInverse(&out)->m[0], 44) << "SetProjection must not clear inverse(V)";
  EXPECT_NE(d.GetViewProjection(&out)->m[0], 43);
}

TEST(RDevBaseMatrices, StoreChangesTheCopyOnlyAndGettersReturnCopies) {
  RecordingDevice d;
  KTMATRIX w = Translation(0, 7, 0), out;
  d.StoreWorld(&w);
  // The message is evaluated only on failure, when calls has an entry, so front() never runs on an
  // empty list.
  EXPECT_TRUE(d.calls.empty()) << "Store* must not reach the device: " << d.calls.front();
  EXPECT_EQ(d.GetWorld(&out)->m[13], 7);
  out[13] = 9;
  EXPECT_EQ(d.world[13], 7) << "GetWorld handed out the mirror itself";
  KTMATRIX v = Translation(1, 0, 0);
  d.StoreView(&v);
  d.StoreMultiplyView(&v);  // V := m x V
  EXPECT_EQ(d.GetView(&out)->m[12], 2);
  d.StorePerspective(90, 1, 1, 10);
  KTMATRIX p;
  MatrixPerspective(&p, 90 * 0.017453292f, 1, 1, 10);
  ExpectNear(*d.GetProjection(&out), p, "StorePerspective converts degrees");
  EXPECT_EQ(d.GetTextureMatrix(&out, 9)->m[0], 1) << "a stage out of range reads identity";
}

// Writes into a vector and a counter owned by the test, so draws and deletions can still be read
// after the device has deleted the font.
class CountingFont : public ktFontBase {
 public:
  std::vector<std::string>* drawn;
  int* deleted;
  CountingFont(std::vector<std::string>* d, int* del) : drawn(d), deleted(del) {}
  ~CountingFont() override { ++*deleted; }
  void DrawText(int x, int y, const char* text, int length) override {
    drawn->push_back(std::to_string(x) + "," + std::to_string(y) + ":" + std::string(text, length));
  }
};

TEST(RDevBaseFonts, FontIndicesOutsideTheListGiveNullAndDrawNothing) {
  // Declared before the device because locals die in reverse order: a font deleted during the
  // device's teardown would still find its counter alive.
  std::vector<std::string> drawn;
  int deleted = 0;
  RecordingDevice d;
  // An empty list: the start-up font and the file font both failed.
  for (int index : {0, -1, 1}) {
    EXPECT_EQ(d.GetFont(index), nullptr) << index;
    d.DrawText(index, 1, 2, "x");
  }
  // The device owns the font from AddFont on; f dangles once ClearFonts has run.
  auto* f = new CountingFont(&drawn, &deleted);
  EXPECT_EQ(d.AddFont(f), 0);
  EXPECT_EQ(f->device, &d) << "AddFont gives the font its device";
  EXPECT_EQ(d.GetFont(0), f);
  EXPECT_EQ(d.GetFont(1), nullptr);
  EXPECT_EQ(d.GetFont(-1), nullptr);
  d.DrawText(0, 10, 20, "abc");
  d.DrawText(1, 0, 0, "no");
  d.DrawText(-1, 0, 0, "no");
  d.DrawText(0, 0, 0, nullptr);
  EXPECT_EQ(drawn, std::vector<std::string>{"10,20:abc"});
  d.AddFont(new CountingFont(&drawn, &deleted));
  d.ClearFonts();
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(d.GetFont(0), nullptr);
  d.AddFont(new CountingFont(&drawn, &deleted));
  d.Release();
  EXPECT_EQ(deleted, 3) << "Release deletes the fonts";
}

TEST(RDevColour, MakeColorPacksByDeviceOrWithoutOne) {
  // MakeColor depends on the global device, so the pointer is saved first and restored before d
  // goes out of scope; otherwise later tests would be left with a dead object.
  ktRDevBase* saved = g_RDevice.device;
  g_RDevice.device = nullptr;
  EXPECT_EQ(g_RDevice.MakeColor(255, 0, 0, 255), 0xFF0000FFu) << "no device: red in the low byte";
  // Four different channel values expose the order: red 1 lands in the lowest byte and alpha 4 in
  // the highest.
  EXPECT_EQ(g_RDevice.MakeColor(1, 2, 3, 4), 0x04030201u);
  RecordingDevice d;
  g_RDevice.device = &d;
  EXPECT_EQ(g_RDevice.MakeColor(255, 0, 0, 255), 0xFFFF0000u) << "the device's own layout";
  g_RDevice.device = saved;
}

TEST(RDevTextures, InitTextureDescWritesThirteenWordsInOrder) {
  defTextureDesc d;
  int pixels = 0;
  InitTextureDesc(&d, 2, 3, 4, &pixels, 0x9, 1, 21, 0, 1, 1, 0, 7);
  // The caller passes twelve values; the function fills in the size itself, 13 words x 4 bytes =
  // 52.
  EXPECT_EQ(d.size, 52u);
  EXPECT_EQ(d.width, 2u);
  EXPECT_EQ(d.height, 3u);
  EXPECT_EQ(d.bytesPerPixel, 4u);
  EXPECT_EQ(d.pixels, &pixels);
  EXPECT_EQ(d.flags, 0x9u);
  EXPECT_EQ(d.levels, 1u);
  EXPECT_EQ(d.format, 21u);
  EXPECT_EQ(d.pool, 1u);
  EXPECT_EQ(d.word11, 1u);
  EXPECT_EQ(d.depth, 7u);
}

TEST(RDevTextures, FindTextureByNameIgnoringCase) {
  // The texture table is global, so the entry added here is removed at the end. A result of 0
  // means no such texture.
  g_RDevice.textures.Set("Sky", 5);
  EXPECT_EQ(g_RDevice.FindTexture("sky"), 5);
  EXPECT_EQ(g_RDevice.FindTexture("ground"), 0);
  EXPECT_EQ(g_RDevice.FindTexture(nullptr), 0);
  g_RDevice.textures.Remove("sky");
}

TEST(RDevDrawing, DrawRectFrameDrawsFourLinesInOrder) {
  RecordingDevice d;
  ktRDevBase* saved = g_RDevice.device;
  g_RDevice.device = &d;
  // Read as left 1, top 2, right 3, bottom 4, with z fixed at 0. The expected calls are the top,
  // right, bottom and left edges, the second and third starting from corner (3, 4).
  const float r[4] = {1, 2, 3, 4};
  DrawRectFrame(r);
  g_RDevice.device = saved;
  EXPECT_EQ(d.calls, (std::vector<std::string>{"DrawLine 1 2 0 3 2 0", "DrawLine 3 4 0 3 2 0",
                                               "DrawLine 3 4 0 1 4 0", "DrawLine 1 2 0 1 4 0"}));
}

}  // namespace
