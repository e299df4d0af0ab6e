// Vertex layouts from FVF codes: every component at the offset Direct3D 9 gives it.
#include <gtest/gtest.h>

#include "platform/d3d9/internal.h"

namespace {

// "location:offset" of every attribute, in order.
std::string Describe(const ktd3d9::VertexLayout& l) {
  std::string s;
  // Each entry ends in a space, the last one too, so the expected strings do as well. Entries keep
  // the order of attribs, so an attribute out of order fails just like a wrong offset.
  for (const ktd3d9::VertexAttrib& a : l.attribs) s += std::to_string(a.loc) + ":" + std::to_string(a.offset) + " ";
  return s;
}

}  // namespace

TEST(Layout, FvfCodesGiveDirect3DOffsetsAndStrides) {
  struct Case {
    const char* why;
    DWORD fvf;
    UINT stride;
    std::string attribs;  // position 0, normal 1, psize 2, diffuse 3, specular 4, sets 5..
    bool rhw;
  } cases[] = {
      {"the engine's 2D vertex 0x842", 0x842, 80, "0:0 3:12 5:16 6:24 7:32 8:40 9:48 10:56 11:64 12:72 ", false},
      {"position only", D3DFVF_XYZ, 12, "0:0 ", false},
      {"pretransformed with colour", D3DFVF_XYZRHW | D3DFVF_DIFFUSE, 20, "0:0 3:16 ", true},
      {"mesh: normal and one set", D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 32, "0:0 1:12 5:24 ", false},
      {"point size after the normal, specular after diffuse", D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_PSIZE |
           D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(0) | D3DFVF_TEXCOORDSIZE1(1),
       52, "0:0 1:12 2:24 3:28 4:32 5:36 6:48 ", false},
      {"a four-float set", D3DFVF_XYZ | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE4(0), 28, "0:0 5:12 ", false},
  };
  // In the point-size row, position and normal take 12 bytes each, putting point size at 24,
  // diffuse at 28, specular at 32, the three-float set at 36 and the one-float set at 48, which
  // ends at the stride of 52.
  for (const Case& c : cases) {
    ktd3d9::VertexLayout l = ktd3d9::LayoutFromFVF(c.fvf);
    EXPECT_EQ(l.stride, c.stride) << c.why;
    EXPECT_EQ(Describe(l), c.attribs) << c.why;
    EXPECT_EQ(l.rhw, c.rhw) << c.why;
  }
  // Set 0's float count starts at bit 0 and set 1's at bit 3. Set 1 has no size flag and counts as
  // two floats, giving 3 | 16 = 19.
  EXPECT_EQ((ktd3d9::LayoutFromFVF(D3DFVF_XYZ | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(0)).texSizes), 3u | 2u << 3)
      << "set sizes recorded per set";
}
