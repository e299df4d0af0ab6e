// Per-vertex lighting with material sources and specular, and vertex and table fog.
#include <cmath>

#include "tests/platform/d3d9/fixture.h"

using d3dtest::Diff;
using d3dtest::F2D;
using d3dtest::Gl;
using d3dtest::Hex;

namespace {
// Position, normal, diffuse.
struct VN {
  float x, y, z, nx, ny, nz;
  DWORD c;
};
D3DLIGHT9 Light(D3DLIGHTTYPE type, D3DCOLORVALUE diffuse, D3DVECTOR pos, D3DVECTOR dir, float range = 100,
                float att0 = 1, float theta = 0, float phi = 0) {
  D3DLIGHT9 l;
  std::memset(&l, 0, sizeof l);
  l.Type = type;
  l.Diffuse = diffuse;
  l.Position = pos;
  l.Direction = dir;
  l.Range = range;
  l.Attenuation0 = att0;
  l.Falloff = 1;
  l.Theta = theta;
  l.Phi = phi;
  return l;
}
uint32_t Grey(float v) {
  uint32_t b = (uint32_t)std::lround(std::min(1.f, std::max(0.f, v)) * 255);
  return 0xFF000000 | b << 16 | b << 8 | b;
}
}  // namespace

class Lit : public Gl {
 protected:
  // A screen-filling quad at depth z (identity transforms), facing -z (towards the viewer).
  void Quad(float z, DWORD colour = 0xFFFFFFFF) {
    VN v[4] = {{-1, 1, z, 0, 0, -1, colour}, {1, 1, z, 0, 0, -1, colour}, {1, -1, z, 0, 0, -1, colour}, {-1, -1, z, 0, 0, -1, colour}};
    dev->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(VN)), D3D_OK);
  }
  void Begin() {
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1, 0);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev->SetRenderState(D3DRS_LIGHTING, TRUE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    D3DMATERIAL9 m = {};
    m.Diffuse = {1, 1, 1, 1};
    m.Ambient = {1, 1, 1, 1};
    dev->SetMaterial(&m);
  }
};

TEST_F(Lit, LightsAndMaterialSources) {
  struct Case {
    const char* why;
    D3DLIGHT9 light;
    DWORD ambient;       // global ambient
    DWORD diffuseSource;
    DWORD vertexColour;
    float want;          // grey level at the centre
  } cases[] = {
      {"directional light straight on: full diffuse", Light(D3DLIGHT_DIRECTIONAL, {1, 1, 1, 1}, {}, {0, 0, 1}), 0,
       D3DMCS_MATERIAL, 0xFFFFFFFF, 1.0f},
      {"directional light at 60 degrees: cos = 0.5",
       Light(D3DLIGHT_DIRECTIONAL, {1, 1, 1, 1}, {}, {0, std::sin(1.0471976f), std::cos(1.0471976f)}), 0,
       D3DMCS_MATERIAL, 0xFFFFFFFF, 0.5f},
      {"light from behind: nothing", Light(D3DLIGHT_DIRECTIONAL, {1, 1, 1, 1}, {}, {0, 0, -1}), 0, D3DMCS_MATERIAL,
       0xFFFFFFFF, 0.0f},
      {"global ambient alone", Light(D3DLIGHT_DIRECTIONAL, {0, 0, 0, 0}, {}, {0, 0, 1}), 0xFF404040, D3DMCS_MATERIAL,
       0xFFFFFFFF, 0x40 / 255.f},
      {"diffuse from the vertex colour (COLOR1)", Light(D3DLIGHT_DIRECTIONAL, {1, 1, 1, 1}, {}, {0, 0, 1}), 0,
       D3DMCS_COLOR1, 0xFF808080, 0x80 / 255.f},
      // Lighting is per vertex: the corners (+-1, +-1, 0.5) are 2.06 from the light at (0,0,-1),
      // at an angle whose cosine is 1.5 / 2.06.
      {"point light, constant attenuation 2", Light(D3DLIGHT_POINT, {1, 1, 1, 1}, {0, 0, -1}, {}, 100, 2), 0,
       D3DMCS_MATERIAL, 0xFFFFFFFF, 0.5f * 1.5f / std::sqrt(4.25f)},
      {"point light, all three attenuation factors 0: not attenuated",
       Light(D3DLIGHT_POINT, {1, 1, 1, 1}, {0, 0, -1}, {}, 100, 0), 0, D3DMCS_MATERIAL, 0xFFFFFFFF,
       1.5f / std::sqrt(4.25f)},
      // Corners 30 degrees off the axis of a spot of pi/4 and pi/2, falloff 1:
      // (cos 30 - cos 45) / (cos 22.5 - cos 45) = 0.733, times N.L = cos 30.
      {"spot light pi/4, pi/2 at 30 degrees", Light(D3DLIGHT_SPOT, {1, 1, 1, 1}, {0, 0, 0.5f - std::sqrt(6.0f)}, {0, 0, 1},
       100, 1, 0.7853982f, 1.5707964f), 0, D3DMCS_MATERIAL, 0xFFFFFFFF, 0.8660254f * 0.7331146f},
      {"point light out of range", Light(D3DLIGHT_POINT, {1, 1, 1, 1}, {0, 0, -1}, {}, 0.5f), 0, D3DMCS_MATERIAL,
       0xFFFFFFFF, 0.0f},
      {"spot light, corners inside the cone", Light(D3DLIGHT_SPOT, {1, 1, 1, 1}, {0, 0, -1}, {0, 0, 1}, 100, 1, 2.0f, 2.5f),
       0, D3DMCS_MATERIAL, 0xFFFFFFFF, 1.5f / std::sqrt(4.25f)},
      {"spot light, corners outside the cone", Light(D3DLIGHT_SPOT, {1, 1, 1, 1}, {0, 0, -1}, {0, 0, 1}, 100, 1, 0.5f, 1.0f),
       0, D3DMCS_MATERIAL, 0xFFFFFFFF, 0.0f},
  };
  for (const Case& c : cases) {
    Begin();
    dev->SetRenderState(D3DRS_AMBIENT, c.ambient);
    dev->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, c.diffuseSource);
    dev->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    ASSERT_EQ(dev->SetLight(0, &c.light), D3D_OK);
    dev->LightEnable(0, TRUE);
    Quad(0.5f, c.vertexColour);
    uint32_t p = At(32, 16);
    EXPECT_LE(Diff(p, Grey(c.want)), 3) << c.why << ": read " << Hex(p);
  }
  // A light never set: GetLight refuses; enabling it gives the default white light along +z.
  D3DLIGHT9 got;
  EXPECT_EQ(dev->GetLight(5, &got), D3DERR_INVALIDCALL);
  dev->LightEnable(0, FALSE);
  Begin();
  dev->LightEnable(5, TRUE);
  Quad(0.5f);
  EXPECT_LE(Diff(At(32, 16), 0xFFFFFFFF), 2) << "the default light";
  dev->LightEnable(5, FALSE);
  // Lighting off: the vertex colour as it is.
  Begin();
  dev->SetRenderState(D3DRS_LIGHTING, FALSE);
  Quad(0.5f, 0xFF123456);
  EXPECT_EQ(Hex(At(32, 16)), Hex(0xFF123456));
}

TEST_F(Lit, SpecularHighlight) {
  Begin();
  D3DMATERIAL9 m = {};
  m.Specular = {1, 1, 1, 1};
  m.Power = 1;
  dev->SetMaterial(&m);
  dev->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
  dev->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
  D3DLIGHT9 l = Light(D3DLIGHT_DIRECTIONAL, {0, 0, 0, 0}, {}, {0, 0, 1});
  l.Specular = {1, 0, 0, 1};
  dev->SetLight(0, &l);
  dev->LightEnable(0, TRUE);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  Quad(0.5f);
  // N = -z, L = -z, V = -z: N.H = 1, red specular added to a black diffuse.
  EXPECT_LE(Diff(At(32, 16), 0xFFFF0000), 2) << "read " << Hex(At(32, 16));
  dev->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
  Quad(0.5f);
  EXPECT_LE(Diff(At(32, 16), 0xFF000000), 2) << "specular off";
}

TEST_F(Lit, VertexAndTableFog) {
  struct Case {
    const char* why;
    DWORD vertexMode, tableMode, range;
    float start, end, density;
    float z;       // the quad's camera-space depth (identity view and world)
    float factor;  // fraction of the scene colour kept
  } cases[] = {
      {"vertex LINEAR halfway", D3DFOG_LINEAR, D3DFOG_NONE, FALSE, 0.0f, 1.0f, 1, 0.5f, 0.5f},
      {"vertex LINEAR before the start", D3DFOG_LINEAR, D3DFOG_NONE, FALSE, 0.6f, 1.0f, 1, 0.5f, 1.0f},
      {"vertex EXP", D3DFOG_EXP, D3DFOG_NONE, FALSE, 0, 1, 2.0f, 0.5f, std::exp(-1.0f)},
      {"vertex EXP2", D3DFOG_EXP2, D3DFOG_NONE, FALSE, 0, 1, 2.0f, 0.5f, std::exp(-1.0f)},
      // Fog is per vertex: the corners lie 1.5 from the eye, past the end.
      {"range fog measures the distance, not z", D3DFOG_LINEAR, D3DFOG_NONE, TRUE, 0.0f, 1.0f, 1, 0.5f, 0.0f},
      {"table LINEAR on the depth", D3DFOG_NONE, D3DFOG_LINEAR, FALSE, 0.0f, 1.0f, 1, 0.25f, 0.75f},
  };
  for (const Case& c : cases) {
    Begin();
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
    dev->SetRenderState(D3DRS_FOGCOLOR, 0xFF000000);
    dev->SetRenderState(D3DRS_FOGVERTEXMODE, c.vertexMode);
    dev->SetRenderState(D3DRS_FOGTABLEMODE, c.tableMode);
    dev->SetRenderState(D3DRS_RANGEFOGENABLE, c.range);
    dev->SetRenderState(D3DRS_FOGSTART, F2D(c.start));
    dev->SetRenderState(D3DRS_FOGEND, F2D(c.end));
    dev->SetRenderState(D3DRS_FOGDENSITY, F2D(c.density));
    Quad(c.z, 0xFFFFFFFF);
    uint32_t p = At(32, 16);  // near the centre: x, y close to 0, so range and z agree
    EXPECT_LE(Diff(p, Grey(c.factor)), 4) << c.why << ": read " << Hex(p);
  }
  dev->SetRenderState(D3DRS_FOGENABLE, FALSE);
}

TEST_F(Lit, PretransformedVerticesCarryTheirFogInSpecularAlpha) {
  struct V {
    float x, y, z, rhw;
    DWORD diffuse, specular;
  };
  Begin();
  dev->SetRenderState(D3DRS_LIGHTING, FALSE);
  dev->SetRenderState(D3DRS_FOGENABLE, TRUE);
  dev->SetRenderState(D3DRS_FOGCOLOR, 0xFF000000);
  dev->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);  // not used by pretransformed vertices
  dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR);
  const DWORD specular = 0x40000000;  // fog factor 0.25, no specular colour
  V v[4] = {{0, 0, 0, 1, 0xFFFFFFFF, specular}, {64, 0, 0, 1, 0xFFFFFFFF, specular}, {64, 32, 0, 1, 0xFFFFFFFF, specular},
            {0, 32, 0, 1, 0xFFFFFFFF, specular}};
  ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, v, sizeof(V)), D3D_OK);
  EXPECT_LE(Diff(At(32, 16), Grey(0x40 / 255.f)), 1) << "read " << Hex(At(32, 16));
  dev->SetRenderState(D3DRS_FOGENABLE, FALSE);
}
