// Image and animation widgets over the recording device: the two drawing paths, blend names,
// frames, time and hotspots.
#include "ui/ktUIImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/ui/WidgetFixture.h"
#include "ui/ktUIAni.h"

namespace {

// Checks still and animated image widgets by the calls they leave in a recording device and by
// their public fields. A test makes a widget, feeds it script lines through ParseLine, empties the
// Calls() log and draws, so the log then holds that one Draw. MakeAni supplies the four frames
// that the time and hotspot tests start from, and Names shortens the log where the arguments don't
// matter.
class Image : public WidgetTest {
 protected:
  // The pictures are added before the ImageList lines name them. Each frame is 32 x 48 with its
  // hotspot at (0.5, 1), the middle of the bottom edge.
  ktUIAni* MakeAni() {
    for (int i = 0; i < 4; ++i) AddImage(mgr, ("f" + std::to_string(i) + ".png").c_str(), 1, 1, {0xFF000000u + uint32_t(i)});
    ktUIAni* a = Make<ktUIAni>("Ani");
    for (int i = 0; i < 4; ++i) ParseLine(a, ("ImageList f" + std::to_string(i) + ".png 32 48 0.5 1").c_str());
    return a;
  }
  // The call names only.
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    // A call is cut at its first blank, so "DrawRect 100 50 102 51" becomes "DrawRect"; rfind at
    // position 0 is a prefix test that lets SetTexFilter and SetBlend keep their arguments.
    for (const std::string& c : Calls()) out.push_back(c.substr(0, c.find(' ')) + (c.rfind("SetTexFilter", 0) == 0 || c.rfind("SetBlend", 0) == 0 ? c.substr(c.find(' ')) : ""));
    return out;
  }
};

TEST_F(Image, AxisAlignedAndRotatedPaths) {
  ktUIImage* m = Make<ktUIImage>("Image");
  ParseLine(m, "Image rb.png");
  ParseLine(m, "Blend One One");
  m->SetRectWH(100, 50, 2, 1);
  ASSERT_GT(m->imageHandle, 0u);
  Calls().clear();
  m->Draw();
  char uv[96];
  snprintf(uv, sizeof uv, "SetQuadUVRect %g %g %g %g 0", m->uv[0], m->uv[1], m->uv[2], m->uv[3]);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"SetBlend 2 2", "SetQuadColor FFFFFFFF", uv,
                                               "SetTexture " + std::to_string(m->imageHandle) + " 0",
                                               "DrawRect 100 50 102 51", "ResetQuadUV 0"}));
  m->rotation = 30;
  Calls().clear();
  m->Draw();
  EXPECT_EQ(Names(), (std::vector<std::string>{"SetTexFilter 2 0", "SetQuadUVRect", "SetBlend 2 2", "SetTexture",
                                               "DrawQuad", "ResetQuadUV", "SetTexFilter 0 0"}))
      << "linear filtering for the turned quad, reset to point after; the blend pair stays set";
  m->rotation = 0;
  m->scale[0] = 2;
  Calls().clear();
  m->Draw();
  EXPECT_EQ(font.dev.Calls("DrawQuad").size(), 1u) << "a scale other than 1 takes the quad path too";

  // 0.5 * 255 is 127.5, cut to 127 = 0x7F in the top byte; the colour bytes stay FF.
  m->SetAlpha(0.5f);
  EXPECT_EQ(m->color, 0x7FFFFFFFu);
  EXPECT_EQ(m->GetColor(), 0x7FFFFFFFu);
  const float before[4] = {m->uv[0], m->uv[1], m->uv[2], m->uv[3]};
  m->FlipW();
  m->FlipH();
  EXPECT_EQ(m->uv[0], before[2]);
  EXPECT_EQ(m->uv[3], before[1]);
}

// Names match in either case and a number may be an expression: 3+3 is 6. One widget serves all
// rows, so the bare Blend is seen to overwrite the 10 and 1 of the row before with 0 and 0.
TEST_F(Image, BlendNames) {
  struct Row {
    const char* line;
    uint32_t src, dest;
    bool error;
  } rows[] = {{"Blend One One", 2, 2, false},           {"Blend srcalpha 3+3", 5, 6, false},
              {"Blend BothInvSrcAlpha InvBlendFactor", 13, 15, false},
              {"Blend OneMinusDstColor Zero", 10, 1, false}, {"Blend", 0, 0, true}};
  ktUIImage* m = Make<ktUIImage>("Image");
  for (const Row& r : rows) {
    g_ParseError = 0;
    // The bare Blend returns 3 as well, so a missing name shows in g_ParseError and not here.
    EXPECT_EQ(ParseLine(m, r.line), 3);
    EXPECT_EQ(m->blendSrc, r.src) << r.line;
    EXPECT_EQ(m->blendDest, r.dest) << r.line;
    EXPECT_EQ(g_ParseError != 0, r.error) << r.line;
  }
  EXPECT_EQ(ParseLine(m, "Color RGBA(1,2,3,4)"), 2);
  EXPECT_EQ(m->color, g_RDevice.MakeColor(1, 2, 3, 4));
  EXPECT_EQ(Saved(m).substr(Saved(m).find("\tColor")), "\tColor RGBA(1,2,3,4)\r\n");
}

TEST_F(Image, AnimationTimeAndFrames) {
  ktUIAni* a = MakeAni();
  ASSERT_EQ(a->frames.count, 4);
  EXPECT_EQ(a->speed, 0) << "still until a Speed line";
  a->Update(1);
  EXPECT_EQ(a->imageHandle, a->frames[0].handle) << "the first update shows frame 0";
  ParseLine(a, "Speed 10");
  a->Update(0.5f);
  EXPECT_EQ(a->time, 0) << "time 5 wraps to 0, the overshoot dropped";
  EXPECT_EQ(a->frame, 0);
  // 0.25 * 10 adds 2.5 to a time of 0, and the whole part picks frame 2.
  a->Update(0.25f);
  EXPECT_EQ(a->frame, 2);
  EXPECT_EQ(a->imageHandle, a->frames[2].handle);
  a->SetFrame(6);
  EXPECT_EQ(a->frame, 2);
  a->SetFrame(-1);
  EXPECT_EQ(a->frame, 3);

  // Backwards, each update takes 0.7 off the time, 35 frames over the loop, so it has to wrap
  // below 0 again and again. frame indexes the array and must stay in 0..3 throughout.
  a->speed = -10;
  for (int i = 0; i < 50; ++i) {
    a->Update(0.07f);
    ASSERT_GE(a->frame, 0);
    ASSERT_LT(a->frame, 4);
    ASSERT_EQ(a->imageHandle, a->frames[a->frame].handle);
  }
  // A test such as time >= count is false for NaN, so a plain range check would let it through;
  // the time has to end at 0.
  a->speed = std::numeric_limits<float>::quiet_NaN();
  a->Update(0.1f);
  EXPECT_EQ(a->time, 0);
  EXPECT_EQ(a->frame, 0);
  a->speed = std::numeric_limits<float>::infinity();
  a->Update(0.1f);
  EXPECT_EQ(a->frame, 0);
}

TEST_F(Image, HotspotPlacesTheFrame) {
  ktUIAni* a = MakeAni();
  ParseLine(a, "Pos 100 100");
  a->SetFrame(0);
  // Pos gives the place of the hotspot, not of the corner: left is 100 - 0.5 * 32 = 84 and top is
  // 100 - 1 * 48 = 52.
  EXPECT_EQ(a->GetScreenRect().left, 84);
  EXPECT_EQ(a->GetScreenRect().top, 52);
  EXPECT_EQ(a->GetScreenRect().right, 116);
  EXPECT_EQ(a->GetScreenRect().bottom, 100);
  EXPECT_EQ(a->anchor[1], 1) << "rotation and scale turn about the hotspot";
  // SetLeft moves the hotspot as well: 10 - 16 = -6, and the top stays.
  a->SetLeft(10);
  EXPECT_EQ(a->GetScreenRect().left, -6);
  EXPECT_EQ(a->GetScreenRect().top, 52);

  // An animation reports and saves itself as an image, without frames, speed or position.
  EXPECT_STREQ(a->GetTypeName(), "Image");
  const std::string saved = Saved(a);
  EXPECT_EQ(saved.find("ImageList"), std::string::npos);
  EXPECT_EQ(saved.find("Speed"), std::string::npos);

  // A frame file name of any length is kept whole.
  const std::string longName(300, 'n');
  ParseLine(a, ("ImageList " + longName + " 1 1 0 0").c_str());
  EXPECT_EQ(a->frames[4].file, longName);
  ktUIAni* copy = static_cast<ktUIAni*>(a->Clone());
  EXPECT_EQ(copy->frames.count, 5);
  EXPECT_EQ(copy->frames[4].file, longName);
  delete copy;

  // No frames: nothing moves and the handle stays.
  ktUIAni* empty = Make<ktUIAni>("Ani");
  empty->speed = 5;
  empty->Update(1);
  empty->SetFrame(3);
  EXPECT_EQ(empty->imageHandle, 0u);
}

}  // namespace
