// Vertex declarations from FVF codes: element order, types and offsets, which must agree with
// the engine's own vertex layout for the same code.
#include <gtest/gtest.h>

#include "core/ktMath.h"
#include "render/DXShaderMgr.h"
#include "tests/render/RenderLog.h"

namespace {

// Checks that BuildElements turns an FVF code into the right vertex declaration, and that
// GetVertexDecl keeps no failed result. One test compares each element with a row of this table,
// one covers the quad format, and one takes its expected offsets from FVFLayout, so that a change
// to either layout alone is noticed. BuildElements works on a plain array and needs no device;
// only the cache test uses a manager object.
struct Expected {
  BYTE usage, index, type;
  WORD offset;
};

// Codes are sums of flags: 0x142 is position 0x002, diffuse 0x040 and one texture set 0x100. The
// size of each set is a two-bit code from bit 16 up, where 0, 1, 2 and 3 stand for 2, 3, 4 and 1
// floats. In the last case the sets therefore start at 12, 12 + 12 = 24, 24 + 4 = 28 and 28 + 16 =
// 44.
TEST(DXShaderMgrElements, ElementsOfTheEngineFormats) {
  struct Case {
    const char* name;
    uint32_t fvf;
    std::vector<Expected> elements;
  } cases[] = {
      {"position only", 0x002, {{D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3, 0}}},
      {"position, diffuse, one 2-float set (0x142)",
       0x142,
       {{D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3, 0},
        {D3DDECLUSAGE_COLOR, 0, D3DDECLTYPE_D3DCOLOR, 12},
        {D3DDECLUSAGE_TEXCOORD, 0, D3DDECLTYPE_FLOAT2, 16}}},
      {"normal and specular",
       0x0D2,
       {{D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3, 0},
        {D3DDECLUSAGE_NORMAL, 0, D3DDECLTYPE_FLOAT3, 12},
        {D3DDECLUSAGE_COLOR, 0, D3DDECLTYPE_D3DCOLOR, 24},
        {D3DDECLUSAGE_COLOR, 1, D3DDECLTYPE_D3DCOLOR, 28}}},
      {"point size 4 bytes after the normal",
       0x072,
       {{D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3, 0},
        {D3DDECLUSAGE_NORMAL, 0, D3DDECLTYPE_FLOAT3, 12},
        {D3DDECLUSAGE_PSIZE, 0, D3DDECLTYPE_FLOAT1, 24},
        {D3DDECLUSAGE_COLOR, 0, D3DDECLTYPE_D3DCOLOR, 28}}},
      {"set sizes by code: 3, 1, 4, 2 floats",
       0x402 | (1u << 16) | (3u << 18) | (2u << 20) | (0u << 22),
       {{D3DDECLUSAGE_POSITION, 0, D3DDECLTYPE_FLOAT3, 0},
        {D3DDECLUSAGE_TEXCOORD, 0, D3DDECLTYPE_FLOAT3, 12},
        {D3DDECLUSAGE_TEXCOORD, 1, D3DDECLTYPE_FLOAT1, 24},
        {D3DDECLUSAGE_TEXCOORD, 2, D3DDECLTYPE_FLOAT4, 28},
        {D3DDECLUSAGE_TEXCOORD, 3, D3DDECLTYPE_FLOAT2, 44}}},
  };
  for (const Case& c : cases) {
    D3DVERTEXELEMENT9 e[16];
    int n = DXShaderMgr::BuildElements(c.fvf, e);
    // The returned count includes the end marker, hence the + 1. It is an ASSERT because the loop
    // below reads that many elements.
    ASSERT_EQ(n, int(c.elements.size()) + 1) << c.name;
    for (size_t i = 0; i < c.elements.size(); ++i) {
      EXPECT_EQ(e[i].Stream, 0) << c.name << " element " << i;
      EXPECT_EQ(e[i].Method, D3DDECLMETHOD_DEFAULT) << c.name << " element " << i;
      EXPECT_EQ(e[i].Usage, c.elements[i].usage) << c.name << " element " << i;
      EXPECT_EQ(e[i].UsageIndex, c.elements[i].index) << c.name << " element " << i;
      EXPECT_EQ(e[i].Type, c.elements[i].type) << c.name << " element " << i;
      EXPECT_EQ(e[i].Offset, c.elements[i].offset) << c.name << " element " << i;
    }
    // Direct3D finds the end of a declaration by this element alone, so every field has to match,
    // not just the stream number.
    const D3DVERTEXELEMENT9& end = e[n - 1];
    EXPECT_TRUE(end.Stream == 0xFF && end.Offset == 0 && end.Type == D3DDECLTYPE_UNUSED &&
                end.Method == 0 && end.Usage == 0 && end.UsageIndex == 0)
        << c.name << ": the list ends with the end marker";
  }
}

TEST(DXShaderMgrElements, QuadFormatHasEightSetsEightBytesApart) {
  D3DVERTEXELEMENT9 e[16];
  // Position, colour, eight sets and the end marker make 11. The sets have two floats each, so the
  // last one starts at 16 + 8 * 7 = 72.
  ASSERT_EQ(DXShaderMgr::BuildElements(0x842, e), 11);
  EXPECT_EQ(e[0].Offset, 0);
  EXPECT_EQ(e[1].Offset, 12);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(e[2 + i].Usage, D3DDECLUSAGE_TEXCOORD);
    EXPECT_EQ(e[2 + i].UsageIndex, i);
    EXPECT_EQ(e[2 + i].Offset, 16 + 8 * i) << "set " << i;
  }
}

// The declaration and the engine's vertex layout must put every component at the same byte.
TEST(DXShaderMgrElements, OffsetsAgreeWithTheEngineVertexLayout) {
  // The last code mixes set sizes: after position and normal its three sets have 3, 2 and 1 floats
  // and start at 24, 36 and 44. A wrong size for one set would move those after it.
  const uint32_t formats[] = {0x002, 0x012, 0x042, 0x052, 0x152, 0x252, 0x842, 0x0D2, 0x072,
                              0x0F2, 0x312 | (1u << 16) | (3u << 20)};
  for (uint32_t fvf : formats) {
    uint8_t vertex[256];
    uint8_t* base = vertex;
    uint8_t* pointers[kFVFSlots];
    int sizes[kFVFSlots];
    ASSERT_TRUE(FVFLayout(fvf, base, pointers, sizes)) << std::hex << fvf;
    D3DVERTEXELEMENT9 e[16];
    int n = DXShaderMgr::BuildElements(fvf, e);
    for (int i = 0; i < n - 1; ++i) {
      // Maps an element to its place in FVFLayout's arrays: position 0, normal 1, point size 2,
      // the two colours 3 and 4, texture sets from 5 on. Only components present in the code are
      // looked up.
      int slot;
      switch (e[i].Usage) {
        case D3DDECLUSAGE_POSITION: slot = 0; break;
        case D3DDECLUSAGE_NORMAL: slot = 1; break;
        case D3DDECLUSAGE_PSIZE: slot = 2; break;
        case D3DDECLUSAGE_COLOR: slot = 3 + e[i].UsageIndex; break;
        default: slot = 5 + e[i].UsageIndex; break;
      }
      // The pointer minus the start of the vertex is the component's byte offset, the same
      // quantity the declaration stores.
      EXPECT_EQ(int(e[i].Offset), int(pointers[slot] - base))
          << "fvf 0x" << std::hex << fvf << " element " << std::dec << i;
    }
    EXPECT_LE(n - 1, kFVFSlots);
  }
}

// Without a device nothing can be made: each call logs the failure and caches nothing, so the
// next call tries again.
TEST(DXShaderMgrCache, AFailedDeclarationIsLoggedAndNotCached) {
  DXShaderMgr mgr;
  for (int call = 0; call < 2; ++call) {
    // A fresh log for each call, so the second message cannot be the first one seen again; it
    // proves that the second call really tried.
    RenderLog log;
    EXPECT_EQ(mgr.GetVertexDecl(nullptr, 0x842), nullptr);
    // 2114 is 0x842 in decimal, as the message prints the code.
    EXPECT_TRUE(RenderLog::Has(log.Texts(), "CreateVertexDeclaration(2114) Failed")) << "call " << call;
  }
  // A cached null would be returned for this format from then on, even once a device exists.
  EXPECT_EQ(mgr.created.count, 0);
}

}  // namespace
