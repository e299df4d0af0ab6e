// Materials and effects on the real device: pass states set and undone, a two-pass rectangle,
// an effect's automatic parameters, techniques by lights, and a draw stack in material order.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "render/DXEffectBase.h"
#include "render/ktEffect.h"
#include "render/ktDrawStack.h"
#include "render/ktShader.h"
#include "render/ktShaderPass.h"
#include "render/mesh/ktMesh.h"
#include "tests/render/DeviceFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/MemoryFiles.h"

namespace {

// Builds small materials and quads in code, draws them on a real device and checks render states
// or pixels read back. The tests climb from single passes to whole materials, then effect files,
// light-dependent techniques and the draw stack. Effect sources are put into an in-memory file
// table before the device is asked to create them. The fixture owns the materials, while textures
// and quads belong to the tests, so a pass that points at a test's local must drop it before the
// test ends.
class Passes : public DeviceTest {
 protected:
  MemoryFiles files;
  std::vector<std::unique_ptr<ktShader>> shaders;

  // Makes one pass per flag word, in the order given, with the other pass fields left at their
  // defaults. The returned pointer is borrowed: the vector owns the material, and because it
  // stores unique_ptrs, later calls that grow it don't move materials already handed out.
  ktShader* Material(std::initializer_list<uint32_t> passFlags) {
    shaders.push_back(std::make_unique<ktShader>(nullptr, "m"));
    for (uint32_t f : passFlags) {
      auto* p = new ktShaderPass;
      p->flags = f;
      shaders.back()->passes.Add(p);
    }
    return shaders.back().get();
  }
  // A quad mesh over pixels (x0,y0)-(x1,y1) in memory, format 0x142, white.
  std::unique_ptr<ktMesh> Quad(float x0, float y0, float x1, float y1, float z = 0) {
    auto mesh = std::make_unique<ktMesh>();
    // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns a
    // value.
    EXPECT_TRUE(mesh->CreateMesh(0x142, 4, 6, false));
    const float xy[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    void *v, *ix;
    // Vertices and indices are written between Lock and Unlock; the pointers GetVertex gives are
    // used only in that span.
    mesh->Lock(&v, &ix);
    for (uint32_t i = 0; i < 4; ++i) {
      KTVEC3* p;
      uint32_t* c;
      mesh->GetVertex(i, &p, nullptr, &c, nullptr);
      *p = KTVEC3(xy[i][0], xy[i][1], z);
      *c = 0xFFFFFFFF;
    }
    // Two triangles share the diagonal from corner 0 to corner 2, and both run clockwise on
    // screen, where y points down.
    const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
    for (uint32_t i = 0; i < 6; ++i) mesh->SetIndex(i, idx[i]);
    mesh->Unlock();
    return mesh;
  }
};

TEST_F(Passes, StatesSetByAPassAndUndoneByItsEnd) {
  Start2D(kW, kH);
  // Depth writes off only: EndPass turns the depth test on and leaves writes off.
  ktShader* noWrite = Material({kPassNoDepthWrite});
  // Writes are switched on first, so the FALSE read below can only come from BeginPass.
  dev->device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  dev->BeginPass(noWrite, noWrite->passes[0]);
  EXPECT_EQ(RS(D3DRS_ZWRITEENABLE), (DWORD)FALSE);
  dev->EndPass(noWrite->passes[0]);
  EXPECT_EQ(RS(D3DRS_ZENABLE), (DWORD)TRUE);
  EXPECT_EQ(RS(D3DRS_ZWRITEENABLE), (DWORD)FALSE);

  // BLENDFACTOR blending sets the factor colour; the end resets it.
  ktShader* factor = Material({kPassBlend});
  ktShaderPass* p = factor->passes[0];
  // The four bytes of the colour differ, so a swapped channel would show in the comparison.
  p->blendSrc = D3DBLEND_BLENDFACTOR, p->blendDst = D3DBLEND_ZERO, p->blendColour = 0x80402010;
  dev->BeginPass(factor, p);
  EXPECT_EQ(RS(D3DRS_ALPHABLENDENABLE), (DWORD)TRUE);
  EXPECT_EQ(RS(D3DRS_BLENDFACTOR), 0x80402010u);
  dev->EndPass(p);
  EXPECT_EQ(RS(D3DRS_ALPHABLENDENABLE), (DWORD)FALSE);
  EXPECT_EQ(RS(D3DRS_BLENDFACTOR), 0xFFFFFFFFu);

  // Culling follows the pass unless the configuration keeps it.
  ktShader* cull = Material({kPassCullBack});
  dev->BeginPass(cull, cull->passes[0]);
  EXPECT_EQ(RS(D3DRS_CULLMODE), (DWORD)D3DCULL_CW);
  // The opposite mode is set by hand. With the configuration flag on, the next BeginPass has to
  // leave it alone, whereas without the flag it would go back to CW.
  dev->device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
  config.flags |= kRDevShaderKeepsCull;
  dev->BeginPass(cull, cull->passes[0]);
  EXPECT_EQ(RS(D3DRS_CULLMODE), (DWORD)D3DCULL_CCW);
  // The flag lives in the fixture's configuration and would otherwise affect the passes that
  // follow in this test.
  config.flags &= ~kRDevShaderKeepsCull;

  // Layers 0 and 3: the specular map sits on stage 1 and is switched off after.
  ktShader* layered = Material({0});
  p = layered->passes[0];
  defTex base, specular;
  base.handle = uint32_t(MakeTexture(1, 1, {0xFFFFFFFF}));
  specular.handle = uint32_t(MakeTexture(1, 1, {0xFF202020}));
  // The layers in use are packed onto consecutive stages, so the specular map takes stage 1
  // although two layers between are empty.
  p->baseMap = &base, p->specularMap = &specular;
  dev->BeginPass(layered, p);
  EXPECT_EQ(TSS(1, D3DTSS_COLOROP), (DWORD)D3DTOP_ADD);
  EXPECT_EQ(TSS(1, D3DTSS_COLORARG1), (DWORD)D3DTA_TEXTURE);
  IDirect3DBaseTexture9* bound = nullptr;
  dev->device->GetTexture(1, &bound);
  EXPECT_EQ(bound, dev->textures.Get(int(specular.handle))->texture);
  // GetTexture adds a reference for the caller, which has to be given back or the texture would
  // outlive its release.
  if (bound) bound->Release();
  dev->EndPass(p);
  EXPECT_EQ(TSS(1, D3DTSS_COLOROP), (DWORD)D3DTOP_DISABLE);
  dev->device->GetTexture(0, &bound);
  EXPECT_EQ(bound, nullptr) << "the base layer's stage is emptied";

  // tcMod without tcGen: the translation moves to elements 8 and 9 for 2D coordinates.
  p->flags = kPassTCMod;
  // Two-component coordinates reach the matrix as (u, v, 1), so the third row is the one that adds
  // an offset. Elements 12 and 13 of the pass's matrix must therefore arrive in m[2][0] and
  // m[2][1], and m[3][0] must read 0 because the values are moved and not copied.
  p->texMatrix[1][12] = 0.5f, p->texMatrix[1][13] = 0.25f;
  dev->BeginPass(layered, p);
  D3DMATRIX m;
  dev->device->GetTransform(D3DTS_TEXTURE0, &m);
  EXPECT_EQ(m.m[2][0], 0.5f);
  EXPECT_EQ(m.m[2][1], 0.25f);
  EXPECT_EQ(m.m[3][0], 0.0f);
  EXPECT_EQ(TSS(0, D3DTSS_TEXTURETRANSFORMFLAGS), (DWORD)D3DTTFF_COUNT2);
  dev->EndPass(p);
  EXPECT_EQ(TSS(0, D3DTSS_TEXTURETRANSFORMFLAGS), (DWORD)D3DTTFF_DISABLE);
  // Both textures are locals while the pass lives on in the fixture, so its pointers are cleared
  // before they dangle.
  p->baseMap = p->specularMap = nullptr;
}

TEST_F(Passes, TwoPassMaterialOnARectangle) {
  Start2D(kW, kH);
  ClearTo(0xFF000000);
  // Pass 0 writes red through its texture; pass 1 adds green through the texture factor.
  ktShader* m = Material({kPassDepthWrite, kPassBlend | kPassColour});
  defTex red;
  red.handle = uint32_t(MakeTexture(1, 1, {0xFFFF0000}));
  m->passes[0]->baseMap = &red;
  ktShaderPass* add = m->passes[1];
  // With ONE and ONE the second pass adds to what is there: 0xFFFF0000 plus 0xFF00FF00 saturates
  // alpha and gives 0xFFFFFF00. A pass that was skipped or that replaced the first would leave
  // pure red or pure green.
  add->blendSrc = add->blendDst = D3DBLEND_ONE;
  add->colour = 0xFF00FF00;
  // The rectangle is left, top, right, bottom with the far edges excluded, so pixel 24 stays
  // black.
  const float rect[4] = {8, 8, 24, 20};
  dev->DrawRectShader(rect, m);
  Picture p = BackBuffer();
  EXPECT_EQ(Hex(p.At(10, 10)), Hex(0xFFFFFF00)) << p.Map();
  EXPECT_EQ(Hex(p.At(7, 10)), Hex(0xFF000000));
  EXPECT_EQ(Hex(p.At(24, 10)), Hex(0xFF000000));
  EXPECT_EQ(RS(D3DRS_ALPHABLENDENABLE), (DWORD)FALSE);
  m->passes[0]->baseMap = nullptr;

  // Effects off: the plain rectangle.
  dev->EnableEffects(false);
  ClearTo(0xFF000000);
  // Blue occurs in neither pass, so a blue pixel proves that the material was bypassed and the
  // quad colour used.
  dev->SetQuadColor(0xFF0000FF);
  dev->DrawRectShader(rect, m);
  EXPECT_EQ(Hex(BackBuffer().At(10, 10)), Hex(0xFF0000FF));
  dev->EnableEffects(true);
}

// The pixel shader turns two parameters into channels a test can read: a time of 2 gives red 0.5,
// and a shine of 50 gives green 0.5, both about 128. The shine parameter has no semantic and so
// needs an alias to get a value. The combined matrix isn't used by the vertex shader; it is there
// for the semantic lookup.
const char kAutoFx[] =
    "uniform mat4 world : World;\n"
    "uniform mat4 view : View;\n"
    "uniform mat4 proj : Projection;\n"
    "uniform float t : Time;\n"
    "uniform float shine;\n"
    "uniform mat4 both : WorldViewProjection;\n"
    "#ifdef KT_VERTEX\n"
    "void vs() { gl_Position = proj * view * world * kt_Position; }\n"
    "#endif\n"
    "#ifdef KT_PIXEL\n"
    "vec4 ps(vec2 c) { return vec4(t * 0.25, shine * 0.01, 0.0, 1.0); }\n"
    "#endif\n"
    "technique { pass { VertexShader = vs; PixelShader = ps; } }\n";

TEST_F(Passes, AnEffectsAutomaticParametersReachTheShader) {
  files.files["auto.fx"] = kAutoFx;
  int id = dev->CreateEffect("auto.fx");
  ASSERT_GE(id, 0);
  DXEffectBase* fx = dev->EffectOf(id);
  EXPECT_NE(fx->matrices[9], nullptr) << "found by its semantic alone";
  EXPECT_TRUE(fx->matrixMask & 0x100);
  // The alias links the effect's own parameter name to the engine's name for a value. After it is
  // set, the effect holds a handle in its material slots, which is what the check below looks at.
  defEffectAlias alias;
  alias.effectName = "shine";
  alias.engineName = "specularpower";
  dev->SetEffectAlias(id, &alias);
  EXPECT_NE(fx->material[4], nullptr) << "bound to the shininess";

  ktShader* m = Material({kPassDepthWrite});
  // The effect is assigned before BindShaderEffects, because that call derives the material's
  // matrix mask from the effects of its passes.
  m->passes[0]->effectId = id;
  m->passes[0]->passClock = 2.0f;  // red 0.5
  m->shininess = 50;               // green 0.5
  dev->BindShaderEffects(m);
  // 0x10D is 0x100 + 0x8 + 0x4 + 0x1, one bit for each of the four matrices the effect declares.
  EXPECT_EQ(m->matrixMask, 0x10Du) << "World, Projection, View and WorldViewProjection";
  Start2D(kW, kH);
  KTMATRIX w;
  // Element 12 is the x translation; the rest of the matrix stays as constructed. The quad's span
  // 8 to 20 becomes 11 to 23, so pixels 11 and 22 are lit and 10 and 23 are not.
  w[12] = 3;  // three pixels to the right
  dev->SetWorld(&w);
  std::unique_ptr<ktMesh> quad = Quad(8, 8, 20, 20);
  ClearTo(0xFF000000);
  // Parameters are passed on before the draw, with the world matrix already set.
  dev->UpdateShaderParams(m);
  dev->DrawMeshShader(quad.get(), m);
  Picture p = BackBuffer();
  EXPECT_NEAR(p.R(12, 12), 128, 2) << Hex(p.At(12, 12));
  EXPECT_NEAR(p.G(12, 12), 128, 2);
  EXPECT_EQ(p.At(10, 12), 0xFF000000u) << "moved by the world matrix" << p.Map();
  EXPECT_NE(p.At(11, 12), 0xFF000000u);
  EXPECT_NE(p.At(22, 12), 0xFF000000u);
  EXPECT_EQ(p.At(23, 12), 0xFF000000u);
  // Across a reset the effect keeps its handles and draws the same.
  dev->Resize(kW, kH);
  Start2D(kW, kH);
  dev->SetWorld(&w);
  ClearTo(0xFF000000);
  dev->UpdateShaderParams(m);
  dev->DrawMeshShader(quad.get(), m);
  // Compares the whole picture, so a lost parameter or a shifted quad would show anywhere in it.
  EXPECT_EQ(BackBuffer().pixels, p.pixels);

  // A second effect takes the next id; a released id is reused.
  int second = dev->CreateEffect("auto.fx");
  EXPECT_EQ(second, id + 1);
  dev->ReleaseEffect(id);
  // The freed slot is filled before the table grows: the new effect gets id, not id + 2.
  EXPECT_EQ(dev->CreateEffect("auto.fx"), id);
  // Capture starts after the successful creations, so the log holds only what the two failing
  // calls write.
  LogCapture log;
  EXPECT_EQ(dev->CreateEffect("missing.fx"), -1);
  files.files["bad.fx"] = "Effect name\nFX other.fx\n";  // an effect script, not an effect
  EXPECT_EQ(dev->CreateEffect("bad.fx"), -1);
  EXPECT_NE(log.Texts().find("DXEffect.CreateEffect() D3DXERR_INVALIDDATA!"), std::string::npos) << log.Texts();
}

// An effect file in HLSL: parameters with semantics, annotations and start values, a texture
// behind a sampler_state, two techniques with compile statements and states.
const char kHlslFx[] =
    "// the automatic parameters, found by their semantics\n"
    "float4x4 xform : WorldViewProjection < string UIName = \"placement\"; >;\n"
    "float clock : Time;\n"
    "float4 tint < string UIName = \"Tint\"; float UIMax = 2.0; > = {0.0, 1.0, 0.0, 1.0};\n"
    "texture picture : Texture0;\n"
    "sampler pictureSampler = sampler_state {\n"
    "  Texture = <picture>;\n"
    "  MinFilter = Point; MagFilter = Point;\n"
    "  AddressU = Clamp; AddressV = Clamp;\n"
    "};\n"
    "struct VOut { float4 pos : POSITION; float2 uv : TEXCOORD0; };\n"
    "VOut vs(float4 p : POSITION, float2 uv : TEXCOORD0) {\n"
    "  VOut o; o.pos = mul(p, xform); o.uv = uv; return o;\n"
    "}\n"
    "float4 ps(float2 uv : TEXCOORD0) : COLOR0 {\n"
    "  return tex2D(pictureSampler, uv) * tint + float4(clock * 0.25, 0, 0, 0);\n"
    "}\n"
    "float4 blue(float2 uv : TEXCOORD0) : COLOR0 { return float4(0, 0, 1, 1); }\n"
    "technique Base < string Mode = \"day\"; > {\n"
    "  pass P0 { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps();\n"
    "            ZEnable = FALSE; CullMode = None; }\n"
    "}\n"
    "technique Other { pass { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 blue(); } }\n";

TEST_F(Passes, AnHlslEffectFileDrawsThroughDXEffectBase) {
  files.files["hlsl.fx"] = kHlslFx;
  int id = dev->CreateEffect("hlsl.fx");
  ASSERT_GE(id, 0);
  DXEffectBase* fx = dev->EffectOf(id);
  EXPECT_EQ(fx->techniques.count, 2);
  EXPECT_NE(fx->matrices[9], nullptr) << "WorldViewProjection by its semantic";
  EXPECT_TRUE(fx->groups & 0x20) << "Time by its semantic";
  EXPECT_TRUE(fx->groups & 0x8) << "Texture0 by its semantic";
  // Look-ups by name and annotation.
  ID3DXEffect* e = fx->effect;
  // The tests below go through the effect interface itself. Annotations are looked up with their
  // parameter or technique as the parent handle, and the strings returned belong to the effect, so
  // none is freed.
  D3DXHANDLE tint = e->GetParameterByName(nullptr, "tint");
  ASSERT_NE(tint, nullptr);
  LPCSTR text = nullptr;
  ASSERT_EQ(e->GetString(e->GetAnnotationByName(tint, "UIName"), &text), D3D_OK);
  EXPECT_STREQ(text, "Tint");
  float f = 0;
  ASSERT_EQ(e->GetFloat(e->GetAnnotationByName(tint, "UIMax"), &f), D3D_OK);
  EXPECT_EQ(f, 2.0f);
  D3DXHANDLE other = e->GetTechniqueByName("Other");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other, fx->techniques[1]);
  ASSERT_EQ(e->GetString(e->GetAnnotationByName(fx->techniques[0], "Mode"), &text), D3D_OK);
  EXPECT_STREQ(text, "day");

  ktShader* m = Material({0});
  m->passes[0]->effectId = id;
  m->passes[0]->passClock = 2.0f;  // red 0.5
  dev->BindShaderEffects(m);
  defTex picture;
  // 0x40 is 64 of 255. The tint (0, 1, 0, 1) keeps only the green of the texel, giving green 64
  // and blue 0, and the clock adds 2 x 0.25 = 0.5 to red, giving 128.
  picture.handle = uint32_t(MakeTexture(1, 1, {0xFF404040}));  // quarter grey: green 0.25 x tint
  dev->SetEffectTexture(id, "picture", int(picture.handle));
  Start2D(kW, kH);
  std::unique_ptr<ktMesh> quad = Quad(8, 8, 20, 20);
  IDirect3DDevice9* d3d = dev->device;
  // Wrap and linear are chosen to differ from the clamp and point in the effect's sampler_state.
  // If the draw didn't restore the sampler, the two reads after it would find the effect's values.
  d3d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  d3d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  ClearTo(0xFF000000);
  dev->UpdateShaderParams(m);
  dev->DrawMeshShader(quad.get(), m);
  Picture p = BackBuffer();
  EXPECT_NEAR(p.R(12, 12), 128, 2) << Hex(p.At(12, 12));
  EXPECT_NEAR(p.G(12, 12), 64, 2) << Hex(p.At(12, 12));
  EXPECT_EQ(p.B(12, 12), 0);
  EXPECT_EQ(p.At(6, 12), 0xFF000000u) << "placed by WorldViewProjection" << p.Map();
  EXPECT_EQ(p.At(22, 12), 0xFF000000u);
  // End put back what the sampler_state changed.
  DWORD v = 0;
  d3d->GetSamplerState(0, D3DSAMP_ADDRESSU, &v);
  EXPECT_EQ(v, DWORD(D3DTADDRESS_WRAP));
  d3d->GetSamplerState(0, D3DSAMP_MINFILTER, &v);
  EXPECT_EQ(v, DWORD(D3DTEXF_LINEAR));
  // The second technique by its handle.
  ASSERT_EQ(e->SetTechnique(other), D3D_OK);
  ClearTo(0xFF000000);
  fx->DrawMeshPasses(quad.get());
  EXPECT_EQ(Hex(BackBuffer().At(12, 12)), Hex(0xFF0000FF));
  dev->ReleaseTexture(int(picture.handle));
}

// Each technique writes a channel of its own: the first red, the second green, the third the
// colour of a light. All of them blend additively, so the final pixel tells which techniques ran
// and sums repeated runs.
const char kLightsFx[] =
    "uniform vec4 lightColor;\n"
    "#ifdef KT_PIXEL\n"
    "vec4 base(vec2 c) { return vec4(0.25, 0.0, 0.0, 1.0); }\n"
    "vec4 one(vec2 c) { return vec4(0.0, 0.5, 0.0, 1.0); }\n"
    "vec4 each(vec2 c) { return vec4(lightColor.rgb, 1.0); }\n"
    "#endif\n"
    "technique { pass { PixelShader = base; AlphaBlendEnable = TRUE; SrcBlend = ONE; DestBlend = ONE; } }\n"
    "technique { pass { PixelShader = one; AlphaBlendEnable = TRUE; SrcBlend = ONE; DestBlend = ONE; } }\n"
    "technique { pass { PixelShader = each; AlphaBlendEnable = TRUE; SrcBlend = ONE; DestBlend = ONE; } }\n";

TEST_F(Passes, TechniquesByTheNumberOfLights) {
  files.files["lights.fx"] = kLightsFx;
  int id = dev->CreateEffect("lights.fx");
  ASSERT_GE(id, 0);
  ktShader* m = Material({0});
  m->passes[0]->effectId = id;
  ktVLight l;
  // Both lights are purely blue, so they can't be mistaken for the red or green of the other
  // techniques.
  l.diffuse[0] = l.diffuse[1] = 0, l.diffuse[2] = 0.25f;
  m->lights.Add(l);
  // The list keeps its own copy of the light, so the same variable can be changed and added again.
  l.diffuse[2] = 0.5f;
  m->lights.Add(l);
  Start2D(kW, kH);
  std::unique_ptr<ktMesh> quad = Quad(8, 8, 20, 20);
  ClearTo(0xFF000000);
  dev->DrawMeshShader(quad.get(), m);
  // Technique 0 once (red 0.25), technique 2 per light (blue 0.25 + 0.5), technique 1 never.
  Picture p = BackBuffer();
  // Red is 0.25 x 255, about 64. Blue is (0.25 + 0.5) x 255, about 191; one light missing would
  // leave 64 or 128.
  EXPECT_NEAR(p.R(12, 12), 64, 2) << Hex(p.At(12, 12));
  EXPECT_EQ(p.G(12, 12), 0);
  EXPECT_NEAR(p.B(12, 12), 191, 2);
  // One light: technique 1 alone.
  m->lights.SetSize(1);
  ClearTo(0xFF000000);
  dev->DrawMeshShader(quad.get(), m);
  p = BackBuffer();
  EXPECT_EQ(Hex(p.At(12, 12)), Hex(0xFF008000));
}

TEST_F(Passes, ADrawStackDrawsOpaqueThenBlendedInMaterialOrder) {
  Start2D(kW, kH);
  // Both quads lie at the same depth, so with the test off only the drawing order decides the
  // overlap.
  dev->SetDepthTest(false);
  ktShader* opaque = Material({kPassDepthWrite | kPassColour});
  opaque->passes[0]->colour = 0xFFFF0000;
  ktShader* blended = Material({kPassBlend | kPassColour});
  blended->passes[0]->blendSrc = blended->passes[0]->blendDst = D3DBLEND_ONE;
  blended->passes[0]->colour = 0xFF00FF00;
  std::unique_ptr<ktMesh> a = Quad(8, 8, 24, 24), b = Quad(16, 16, 32, 32);
  // Queued blended first: the opaque one still draws first, so their overlap adds up.
  dev->ClearDrawStack(0);
  // The quads overlap from 16 to 24. Red first and green added gives yellow there; drawn in the
  // order queued, the opaque red would overwrite the green and leave pixel (20, 20) red.
  dev->AddNode(b.get(), blended, 1);
  dev->AddNode(a.get(), opaque, 2);
  ClearTo(0xFF000000);
  dev->RenderDrawStack(0);
  Picture p = BackBuffer();
  EXPECT_EQ(Hex(p.At(10, 10)), Hex(0xFFFF0000)) << p.Map();
  EXPECT_EQ(Hex(p.At(20, 20)), Hex(0xFFFFFF00)) << "opaque, then blended over it";
  EXPECT_EQ(Hex(p.At(28, 28)), Hex(0xFF00FF00));

  // Each node keeps its own world matrix, even with a shared material.
  dev->ClearDrawStack(0);
  KTMATRIX w;
  dev->SetWorld(&w);
  dev->AddNode(a.get(), opaque, 0);
  // The same matrix variable is changed between the two AddNode calls. The second quad lands at 38
  // to 54, so (40, 10) is lit, while (10, 10) is lit only if the first node took its world matrix
  // when it was added and not when the stack is rendered.
  w[12] = 30;
  dev->SetWorld(&w);
  dev->AddNode(a.get(), opaque, 0);
  ClearTo(0xFF000000);
  dev->RenderDrawStack(0);
  p = BackBuffer();
  EXPECT_EQ(Hex(p.At(10, 10)), Hex(0xFFFF0000)) << p.Map();
  EXPECT_EQ(Hex(p.At(40, 10)), Hex(0xFFFF0000));
}

}  // namespace
