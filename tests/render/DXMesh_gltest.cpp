// Meshes on the real device: the same lit, textured quad from memory arrays and from device
// buffers, what a locked device mesh reads back, and draws refused for bad indices.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "render/ktVLight.h"
#include "render/mesh/DXMesh.h"
#include "render/mesh/ktMesh.h"
#include "tests/render/DeviceFixture.h"
#include "tests/support/LogCapture.h"

namespace {

class MeshDevice : public DeviceTest {
 protected:
  // A quad over pixels (8,8)-(40,32) in format 0x152 (position, normal, colour, one UV set),
  // normals from ComputeNormal.
  void FillQuad(ktMesh& mesh, bool hardware) {
    ASSERT_TRUE(mesh.CreateMesh(0x152, 4, 6, hardware));
    const float xy[4][2] = {{8, 8}, {40, 8}, {40, 32}, {8, 32}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    void *v, *ix;  // a device mesh locks only the buffers asked for
    mesh.Lock(&v, &ix);
    for (uint32_t i = 0; i < 4; ++i) {
      KTVEC3* p;
      uint32_t* c;
      KTVEC2* t;
      mesh.GetVertex(i, &p, nullptr, &c, &t);
      ASSERT_NE(p, nullptr);
      *p = KTVEC3(xy[i][0], xy[i][1], 0);
      *c = 0xFF808080;
      *t = KTVEC2(uv[i][0], uv[i][1]);
    }
    const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
    for (uint32_t i = 0; i < 6; ++i) mesh.SetIndex(i, idx[i]);
    mesh.Unlock();
    mesh.ComputeNormal(false, nullptr);
  }
  Picture Draw(ktMesh& mesh, int texture) {
    Start2D(kW, kH);
    ClearTo(0xFF000000);
    ktVLight light;
    light.SetDir();
    const float down[4] = {0, 0, -1, 0}, none[4] = {0, 0, 0, 0};
    memcpy(light.direction, down, sizeof down);
    memcpy(light.ambient, none, sizeof none);
    dev->SetLight(0, &light);
    dev->EnableLighting(true);
    dev->SetTexFilter(D3DTEXF_POINT, 0);
    mesh.texture = uint32_t(texture);
    mesh.Draw();
    dev->EnableLighting(false);
    dev->SetTexture(0, 0);
    return BackBuffer();
  }
};

TEST_F(MeshDevice, MemoryAndDeviceBuffersDrawTheSameLitTexturedQuad) {
  int tex = MakeTexture(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
  ktMesh memory, buffers;
  FillQuad(memory, false);
  FillQuad(buffers, true);
  ASSERT_EQ(memory.current->kind, 0);
  ASSERT_EQ(buffers.current->kind, 1);
  EXPECT_EQ(buffers.current->fvf, 0x152u) << "ComputeNormal kept the format";
  Picture a = Draw(memory, tex), b = Draw(buffers, tex);
  ASSERT_EQ(a.width, kW);
  EXPECT_EQ(a.pixels, b.pixels) << a.Map() << "\nagainst" << b.Map();
  // Texel (0,0) red, lit straight on: vertex colour 0.5 x light 1 x texel.
  EXPECT_NEAR(a.R(12, 12), 128, 3) << Hex(a.At(12, 12));
  EXPECT_EQ(a.G(12, 12), 0);
  EXPECT_NEAR(a.G(36, 12), 128, 3) << "texel (1,0) green";
  EXPECT_NEAR(a.B(12, 28), 128, 3) << "texel (0,1) blue";
  EXPECT_EQ(a.At(7, 12), 0xFF000000u);
  EXPECT_EQ(a.At(40, 12), 0xFF000000u);
}

TEST_F(MeshDevice, BadIndicesAndLockedBuffersDrawNothingAndSaySo) {
  for (bool hardware : {false, true}) {
    SCOPED_TRACE(hardware ? "device buffers" : "memory");
    ktMesh mesh;
    FillQuad(mesh, hardware);
    void *v, *ix;
    mesh.Lock(&v, &ix);
    mesh.SetIndex(5, 99);  // past the four vertices
    mesh.Unlock();
    LogCapture log;
    Picture p = Draw(mesh, 0);
    for (uint32_t px : p.pixels) ASSERT_EQ(px, 0xFF000000u) << p.Map();
    EXPECT_NE(log.Texts().find("refused the draw"), std::string::npos) << log.Texts();

    if (hardware) {
      mesh.Lock(&v, &ix);
      mesh.SetIndex(5, 3);
      log.Clear();
      // Drawn while locked: refused too.
      mesh.current->Draw();
      EXPECT_NE(log.Texts().find("refused the draw"), std::string::npos);
      mesh.Unlock();
      p = Draw(mesh, 0);
      EXPECT_NE(p.At(20, 20), 0xFF000000u) << "unlocked and mended, it draws";
    }
  }
}

TEST_F(MeshDevice, ADeviceMeshReadsBackItsWrites) {
  ktMesh mesh;
  ASSERT_TRUE(mesh.CreateMesh(0x142, 3, 3, true));
  ktMeshBase* m = mesh.current;
  void *v = nullptr, *ix = nullptr;
  for (uint32_t i = 0; i < 3; ++i) {
    mesh.Lock(&v, &ix);
    KTVEC3* p;
    KTVEC2* t;
    mesh.GetVertex(i, &p, nullptr, nullptr, &t);
    *p = KTVEC3(float(i), 1, 2);
    *t = KTVEC2(0.5f, float(i));
    mesh.SetIndex(i, 2 - i);
    mesh.Unlock();
  }
  // Rewrite the positions only: the UVs stay.
  mesh.Lock(&v, nullptr);
  for (uint32_t i = 0; i < 3; ++i) {
    KTVEC3* p;
    mesh.GetVertex(i, &p, nullptr, nullptr, nullptr);
    p->x = 10.0f + i;
  }
  mesh.Unlock();
  // A reset of the device (a resize) keeps managed buffers and their data.
  dev->Resize(kW + 8, kH);
  mesh.Lock(&v, &ix);
  ASSERT_NE(v, nullptr);
  for (uint32_t i = 0; i < 3; ++i) {
    KTVEC3* p;
    KTVEC2* t;
    mesh.GetVertex(i, &p, nullptr, nullptr, &t);
    EXPECT_EQ(p->x, 10.0f + i);
    EXPECT_EQ(p->z, 2.0f);
    EXPECT_EQ(t->y, float(i));
    EXPECT_EQ(mesh.GetIndex(i), 2 - i);
  }
  mesh.Unlock();
  // Unlocked, a device mesh hands out nothing.
  KTVEC3* p = nullptr;
  m->GetVertex(0, &p, nullptr, nullptr, nullptr);
  EXPECT_EQ(p, nullptr);
  // Clone and conversion keep the data in device buffers.
  std::unique_ptr<ktMeshBase> wide(m->ConvertFVF(0x152));
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->kind, 1);
  wide->Lock(&v, nullptr);
  wide->GetVertex(2, &p, nullptr, nullptr, nullptr);
  EXPECT_EQ(p->x, 12.0f);
  wide->Unlock();
}

}  // namespace
