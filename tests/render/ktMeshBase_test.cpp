// Vertex layouts, the declaration builder and the memory mesh: sizes, copies and conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "render/mesh/DXMesh.h"
#include "render/mesh/ktMeshBase.h"
#include "tests/support/LogCapture.h"

namespace {

// Checks how a vertex format code turns into byte offsets, a Direct3D 9 declaration and allocated
// buffers. One table of hand-computed layouts is held against both the mesh's own fields and the
// elements from BuildMeshDecl, so the two cannot drift apart unnoticed. The later tests create
// small memory meshes, reach their data through GetVertex and the index accessors, and copy or
// convert them. Create or SetFVF has to succeed before offsets and buffers mean anything.
struct LayoutCase {
  uint32_t fvf;
  uint32_t stride, mask, indexSize;
  uint32_t position, normal, pointSize, diffuse;
  uint32_t tex0, tex1;
  int tangentSet;
  uint32_t tangentOffset;
};

// Offsets worked out by hand from the component sizes: position 12, normal 12, point size 4,
// colours 4, texture sets 8/12/16/4 by size code.
const LayoutCase kLayouts[] = {
    {0x142, 24, 0x29, 2, 0, 0, 0, 12, 16, 0, 0, 16},
    {0x2142, 24, 0x29, 4, 0, 0, 0, 12, 16, 0, 0, 16},
    {0x152, 36, 0x2B, 2, 0, 12, 0, 24, 28, 0, 0, 28},
    {0x172, 40, 0x2F, 2, 0, 12, 24, 28, 32, 0, 0, 32},
    {0x842, 80, 0x09, 2, 0, 0, 0, 12, 16, 24, 0, 16},  // 8 sets: no mask bit for them
    {0x140312, 56, 0x1A3, 2, 0, 12, 0, 0, 24, 32, 1, 32},
    {0x500412, 64, 0x1E3, 2, 0, 12, 0, 0, 24, 32, 2, 40},
};

// Row 0x140312 shows the sums: position 12 and normal 12 put set 0 at 24, its two floats put set 1
// at 32, and two three-float sets bring the stride to 32 + 12 + 12 = 56.
TEST(ktMeshLayout, TableOfFormats) {
  for (const auto& c : kLayouts) {
    SCOPED_TRACE(testing::Message() << std::hex << "fvf 0x" << c.fvf);
    ktMeshBase m;
    ASSERT_TRUE(m.SetFVF(c.fvf));
    EXPECT_EQ(m.stride, c.stride);
    EXPECT_EQ(m.mask, c.mask);
    EXPECT_EQ(m.indexSize, c.indexSize);
    EXPECT_EQ(m.positionOffset, c.position);
    if (c.mask & kMeshNormal) { EXPECT_EQ(m.normalOffset, c.normal); }
    if (c.mask & kMeshPointSize) { EXPECT_EQ(m.pointSizeOffset, c.pointSize); }
    if (c.mask & kMeshDiffuse) { EXPECT_EQ(m.diffuseOffset, c.diffuse); }
    EXPECT_EQ(m.texOffset[0], c.tex0);
    if (m.texCount > 1) { EXPECT_EQ(m.texOffset[1], c.tex1); }
    EXPECT_EQ(m.tangentSet, c.tangentSet);
    // With tangentSet 0, as in the first five rows, the tangent offset equals set 0's own offset,
    // for example 28 for 0x152.
    EXPECT_EQ(m.GetTangentOffset(), c.tangentOffset);

    // The declaration puts every element at the layout's own offset.
    ktMeshLayout layout;
    ASSERT_TRUE(layout.Compute(c.fvf));
    // One slot more than kMeshDeclMax leaves room for the end marker, which sits at e[n] with
    // stream 0xFF and is not counted in n.
    D3DVERTEXELEMENT9 e[kMeshDeclMax + 1];
    int n = BuildMeshDecl(layout, e);
    EXPECT_EQ(e[n].Stream, 0xFF);
    int texcoords = 0;
    for (int i = 0; i < n; ++i) {
      const auto& el = e[i];
      switch (el.Usage) {
        case D3DDECLUSAGE_POSITION: EXPECT_EQ(el.Offset, c.position); break;
        case D3DDECLUSAGE_NORMAL: EXPECT_EQ(el.Offset, c.normal); break;
        case D3DDECLUSAGE_PSIZE:
          EXPECT_EQ(el.Offset, c.pointSize);
          EXPECT_EQ(el.Type, D3DDECLTYPE_FLOAT1);
          break;
        case D3DDECLUSAGE_COLOR:
          if (el.UsageIndex == 0) { EXPECT_EQ(el.Offset, c.diffuse); }
          break;
        case D3DDECLUSAGE_TEXCOORD:
          ++texcoords;
          EXPECT_EQ(el.Offset, m.texOffset[el.UsageIndex]);
          break;
        case D3DDECLUSAGE_TANGENT: EXPECT_EQ(el.Offset, c.tangentOffset); break;
        // The binormal lives in the set after the tangent: for 0x140312 that is set 2, at 32 + 12
        // = 44.
        case D3DDECLUSAGE_BINORMAL: EXPECT_EQ(el.Offset, m.texOffset[c.tangentSet + 1]); break;
        default: ADD_FAILURE() << "usage " << int(el.Usage);
      }
    }
    // Sets that carry tangents are declared a second time as texture coordinates, so the count
    // still has to reach the full texCount.
    EXPECT_EQ(texcoords, m.texCount);
  }
}

TEST(ktMeshLayout, TangentFormatDeclaresTangentAndTexcoord1AtOneOffset) {
  ktMeshLayout layout;
  ASSERT_TRUE(layout.Compute(0x140312));
  D3DVERTEXELEMENT9 e[kMeshDeclMax + 1];
  int n = BuildMeshDecl(layout, e);
  // A flag stays false both when its element is missing and when it sits at the wrong offset, so
  // one check at the end covers the two cases.
  bool tangent = false, texcoord1 = false, binormal = false;
  for (int i = 0; i < n; ++i) {
    if (e[i].Usage == D3DDECLUSAGE_TANGENT) tangent = e[i].Offset == 32 && e[i].Type == D3DDECLTYPE_FLOAT3;
    if (e[i].Usage == D3DDECLUSAGE_TEXCOORD && e[i].UsageIndex == 1) texcoord1 = e[i].Offset == 32;
    if (e[i].Usage == D3DDECLUSAGE_BINORMAL) binormal = e[i].Offset == 44;
  }
  EXPECT_TRUE(tangent);
  EXPECT_TRUE(texcoord1);
  EXPECT_TRUE(binormal);
}

TEST(ktMeshLayout, RefusedFormatsAndSizesLeaveTheMeshEmpty) {
  LogCapture log;
  ktMeshBase m;
  EXPECT_FALSE(m.Create(0x900 | 0x002, 4, 6));  // nine texture sets
  EXPECT_EQ(m.stride, 0u);
  EXPECT_EQ(m.vertices.data, nullptr);
  EXPECT_NE(log.Texts().find("texture sets"), std::string::npos);
  log.Clear();
  // 80 bytes a vertex times 2^26 vertices wraps to a small size in 32 bits.
  EXPECT_FALSE(m.Create(0x842, 1u << 26, 6));
  EXPECT_EQ(m.vertexBytes, 0u);
  EXPECT_EQ(m.vertices.data, nullptr);
  EXPECT_NE(log.Texts().find("too large"), std::string::npos);
  // Four vertices are fine here; the index size alone overflows, and 2^31 x 4 would come out as 0
  // in 32 bits.
  EXPECT_FALSE(m.Create(0x2142, 4, 0x80000000u));  // 4-byte indices: 2^33 bytes
  EXPECT_EQ(m.indices.data, nullptr);
}

TEST(ktMeshBase, CreateCountsAndIndexWidths) {
  ktMeshBase m;
  ASSERT_TRUE(m.Create(0x142, 4, 10));
  // Ten indices make 10 / 3 = 3 whole triangles, yet the buffer keeps the tenth index: 10 x 2 = 20
  // bytes. The count member of indices counts bytes, not indices.
  EXPECT_EQ(m.triangleCount, 3u);
  EXPECT_EQ(m.vertexBytes, 96u);
  EXPECT_EQ(m.indexBytes, 20u);
  EXPECT_EQ(m.indices.count, 20);
  m.SetIndex(9, 0x12345);  // a 16-bit mesh keeps the low half
  EXPECT_EQ(m.GetIndex(9), 0x2345u);
  EXPECT_EQ(m.GetIndex(10), 0u);  // out of range reads 0 and writes nothing
  m.SetIndex(10, 1);
  // Creating again on a used mesh replaces its format; 0x2000 selects 4-byte indices, so the same
  // value now survives whole.
  ASSERT_TRUE(m.Create(0x2142, 4, 3));
  m.SetIndex(2, 0x12345);
  EXPECT_EQ(m.GetIndex(2), 0x12345u);
}

TEST(ktMeshBase, GetVertexPointsAtTheComponents) {
  ktMeshBase m;
  ASSERT_TRUE(m.Create(0x142, 3, 3));
  KTVEC3 *p, *n;
  uint32_t* c;
  KTVEC2* t;
  m.GetVertex(2, &p, &n, &c, &t);
  unsigned char* v = m.vertices.data + 48;
  EXPECT_EQ((unsigned char*)p, v);
  EXPECT_EQ(n, nullptr);  // 0x142 has no normal
  EXPECT_EQ((unsigned char*)c, v + 12);
  EXPECT_EQ((unsigned char*)t, v + 16);
  // The pointers still hold vertex 2's addresses, so reading null afterwards shows that an index
  // past the end overwrites them rather than leaving them as they were.
  m.GetVertex(3, &p, &n, &c, &t);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(t, nullptr);
}

TEST(ktMeshBase, CloneAndConvertKeepTheData) {
  ktMeshBase m;
  ASSERT_TRUE(m.Create(0x142, 2, 3));
  for (uint32_t i = 0; i < 2; ++i) {
    KTVEC3* p;
    uint32_t* c;
    KTVEC2* t;
    m.GetVertex(i, &p, nullptr, &c, &t);
    *p = KTVEC3(1.0f + i, 2.0f, 3.0f);
    *c = 0xFF000000u | i;
    *t = KTVEC2(0.25f * i, 0.5f);
  }
  m.SetIndex(0, 1), m.SetIndex(1, 0), m.SetIndex(2, 1);

  std::unique_ptr<ktMeshBase> copy(m.Clone());
  ASSERT_EQ(copy->vertexBytes, m.vertexBytes);
  EXPECT_EQ(memcmp(copy->vertices.data, m.vertices.data, m.vertexBytes), 0);
  EXPECT_EQ(memcmp(copy->indices.data, m.indices.data, m.indexBytes), 0);

  // 0x142 -> 0x152: a normal appears (zero), everything else moves to its new offset.
  std::unique_ptr<ktMeshBase> withNormal(m.ConvertFVF(0x152));
  ASSERT_TRUE(withNormal);
  for (uint32_t i = 0; i < 2; ++i) {
    KTVEC3 *p, *n;
    uint32_t* c;
    KTVEC2* t;
    withNormal->GetVertex(i, &p, &n, &c, &t);
    EXPECT_EQ(p->x, 1.0f + i);
    EXPECT_EQ(n->x, 0.0f);
    EXPECT_EQ(n->z, 0.0f);
    EXPECT_EQ(*c, 0xFF000000u | i);
    EXPECT_EQ(t->x, 0.25f * i);
  }
  EXPECT_EQ(withNormal->GetIndex(0), 1u);

  // FLOAT2 -> FLOAT3 set: the two floats copied, the third zero, nothing read past the vertex
  // (ASan watches the last one).
  std::unique_ptr<ktMeshBase> wide(m.ConvertFVF(0x10142));
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->stride, 28u);
  // Vertex 1 begins at byte 28, and its set 0 follows 12 bytes of position and 4 of colour; u is
  // 0.25 x 1.
  const float* uvw = (const float*)(wide->vertices.data + 28 + 16);
  EXPECT_EQ(uvw[0], 0.25f);
  EXPECT_EQ(uvw[1], 0.5f);
  EXPECT_EQ(uvw[2], 0.0f);
  // And back: the wider set gives up its third float.
  std::unique_ptr<ktMeshBase> back(wide->ConvertFVF(0x142));
  EXPECT_EQ(memcmp(back->vertices.data, m.vertices.data, m.vertexBytes), 0);

  LogCapture log;
  EXPECT_EQ(m.ConvertFVF(0x902), nullptr);
}

TEST(ktMeshBase, PrimitiveCountsByType) {
  // Lists divide and drop the remainder (10 / 3 = 3); strips and fans subtract instead (10 - 2 =
  // 8, 10 - 1 = 9). Too few indices give 0 rather than wrapping below zero, and so does an unknown
  // type.
  const struct {
    uint32_t type, indices, count;
  } cases[] = {{kPrimTriangleList, 10, 3}, {kPrimTriangleStrip, 10, 8}, {kPrimTriangleFan, 10, 8},
               {kPrimLineList, 10, 5},     {kPrimLineStrip, 10, 9},      {kPrimPointList, 10, 10},
               {kPrimTriangleStrip, 2, 0}, {kPrimLineStrip, 0, 0},       {99, 10, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(PrimitiveCount(c.type, c.indices), c.count) << c.type << " " << c.indices;
}

}  // namespace
