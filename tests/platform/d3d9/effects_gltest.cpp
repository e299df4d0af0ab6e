// Effects over GLSL on the real device: parameters by name and semantic reaching the picture,
// vertex entries against the fixed-function stage, what End restores, and creation failures.
#include <string>

#include "platform/d3dx9/d3dx9.h"
#include "tests/platform/d3d9/fixture.h"

using d3dtest::Gl;
using d3dtest::Hex;

namespace {

const char kEffect[] =
    "uniform mat4 wvp : WorldViewProjection;\n"
    "uniform vec4 tint = vec4(0.0, 1.0, 0.0, 1.0);\n"
    "uniform float gain : TIME;\n"
    "layout(binding = 1) uniform sampler2D base : Texture0;\n"
    "#ifdef KT_VERTEX\n"
    "void vsMain() { gl_Position = wvp * kt_Position; kt_TexCoord[0] = kt_Tex0; kt_Diffuse = kt_Color0; }\n"
    "#endif\n"
    "#ifdef KT_PIXEL\n"
    "vec4 psTint(vec2 t) { return vec4(tint.rgb * gain, 1.0); }\n"
    "vec4 psTex(vec2 t) { return texture(base, t); }\n"
    "#endif\n"
    "technique Tinted {\n"
    "  pass P0 { VertexShader = vsMain; PixelShader = psTint; ZEnable = TRUE; ZFunc = ALWAYS;\n"
    "            AlphaBlendEnable = TRUE; SrcBlend = ONE; DestBlend = ZERO; }\n"
    "}\n"
    "technique Textured { pass { VertexShader = vsMain; PixelShader = psTex; MagFilter[1] = POINT; } }\n"
    "technique Fixed { pass { VertexShader = NULL; PixelShader = psTint; } }\n";

class Fx : public Gl {
 protected:
  ID3DXEffect* Make(const char* text, HRESULT want = D3D_OK, std::string* errorText = nullptr) {
    ID3DXEffect* fx = nullptr;
    ID3DXBuffer* err = nullptr;
    HRESULT hr = D3DXCreateEffect(dev, text, (UINT)std::strlen(text), nullptr, nullptr, 0, nullptr, &fx, &err);
    EXPECT_EQ(hr, want) << (err ? static_cast<const char*>(err->GetBufferPointer()) : "");
    if (err && errorText) *errorText = static_cast<const char*>(err->GetBufferPointer());
    if (err) err->Release();
    return fx;
  }
  // The pixel orthographic projection as a matrix for `wvp` (row vectors, as the engine keeps
  // them; the effect hands the floats over as they are and GLSL computes M * v).
  static D3DXMATRIX PixelOrtho(float dx) {
    D3DXMATRIX p = {};
    p._11 = 2.0f / 64;
    p._22 = -2.0f / 32;
    p._33 = 1.0f;
    p._41 = -1.0f + dx * 2.0f / 64;
    p._42 = 1.0f;
    p._44 = 1.0f;
    return p;
  }
  void DrawPasses(ID3DXEffect* fx, float x0, float x1) {
    UINT passes = 0;
    ASSERT_EQ(fx->Begin(&passes, 0), D3D_OK);
    for (UINT i = 0; i < passes; ++i) {
      ASSERT_EQ(fx->BeginPass(i), D3D_OK);
      Rect(x0, 0, x1, 32, 0xFFFFFFFF);
      fx->EndPass();
    }
    fx->End();
  }
};

TEST_F(Fx, ParametersByNameAndSemanticReachThePicture) {
  ID3DXEffect* fx = Make(kEffect);
  ASSERT_NE(fx, nullptr);
  D3DXHANDLE wvp = fx->GetParameterBySemantic(nullptr, "worldviewprojection");
  ASSERT_NE(wvp, nullptr);
  EXPECT_EQ(wvp, fx->GetParameterByName(nullptr, "wvp"));
  EXPECT_EQ(fx->GetParameterByName(nullptr, "WVP"), nullptr) << "names are case-sensitive";
  EXPECT_EQ(fx->GetParameterByName(nullptr, "nothere"), nullptr);
  D3DXHANDLE gain = fx->GetParameterBySemantic(nullptr, "Time");
  ASSERT_NE(gain, nullptr);
  D3DXMATRIX m = PixelOrtho(0);
  ASSERT_EQ(fx->SetMatrix(wvp, &m), D3D_OK);
  ASSERT_EQ(fx->SetFloat(gain, 0.5f), D3D_OK);
  Setup2D(64, 32);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
  DrawPasses(fx, 8, 16);
  // tint starts at its initialiser (0,1,0), times gain 0.5.
  EXPECT_LE(d3dtest::Diff(At(10, 10), 0xFF008000), 1) << Hex(At(10, 10));
  EXPECT_EQ(Hex(At(7, 10)), Hex(0xFF000000));
  EXPECT_EQ(Hex(At(16, 10)), Hex(0xFF000000));

  // A 3-pixel translation in the matrix moves the quad by 3 pixels.
  m = PixelOrtho(3);
  fx->SetMatrix(wvp, &m);
  D3DXVECTOR4 red = {1, 0, 0, 1};
  ASSERT_EQ(fx->SetVector(fx->GetParameterByName(nullptr, "tint"), &red), D3D_OK);
  fx->SetFloat(gain, 1.0f);
  dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
  DrawPasses(fx, 8, 16);
  EXPECT_EQ(Hex(At(10, 10)), Hex(0xFF000000));
  EXPECT_EQ(Hex(At(11, 10)), Hex(0xFFFF0000));
  EXPECT_EQ(Hex(At(18, 10)), Hex(0xFFFF0000));
  EXPECT_EQ(Hex(At(19, 10)), Hex(0xFF000000));

  // Numbers on a sampler and textures on a number are refused; so are foreign handles.
  D3DXHANDLE base = fx->GetParameterByName(nullptr, "base");
  EXPECT_EQ(fx->SetFloat(base, 1.0f), D3DERR_INVALIDCALL);
  EXPECT_EQ(fx->SetTexture(gain, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(fx->SetFloat("gain", 1.0f), D3DERR_INVALIDCALL);
  EXPECT_EQ(fx->SetTechnique("Tinted"), D3DERR_INVALIDCALL);
  EXPECT_EQ(fx->GetTechnique(3), nullptr);
  fx->Release();
}

TEST_F(Fx, VertexEntryAndFixedFunctionLightTheSamePixels) {
  ID3DXEffect* fx = Make(kEffect);
  ASSERT_NE(fx, nullptr);
  D3DXMATRIX m = PixelOrtho(0);
  fx->SetMatrix(fx->GetParameterByName(nullptr, "wvp"), &m);
  fx->SetFloat(fx->GetParameterByName(nullptr, "gain"), 1.0f);
  Setup2D(64, 32);
  // Odd edges show the pixel-centre convention: both paths must cover exactly the same pixels.
  std::vector<uint32_t> pictures[2];
  for (int t = 0; t < 2; ++t) {
    ASSERT_EQ(fx->SetTechnique(fx->GetTechnique(t == 0 ? 0 : 2)), D3D_OK);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1, 0);
    UINT passes = 0;
    fx->Begin(&passes, 0);
    fx->BeginPass(0);
    struct V {
      float x, y, z;
      DWORD c;
    } tri[3] = {{3.3f, 2.5f, 0, 0xFFFFFFFF}, {40.7f, 5.5f, 0, 0xFFFFFFFF}, {12.5f, 29.2f, 0, 0xFFFFFFFF}};
    dev->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(V)), D3D_OK);
    fx->EndPass();
    fx->End();
    pictures[t] = Target();
  }
  int lit = 0;
  for (uint32_t p : pictures[0]) lit += p != 0xFF000000;
  EXPECT_GT(lit, 300);
  EXPECT_EQ(pictures[0], pictures[1]);
  fx->Release();
}

TEST_F(Fx, EndRestoresWhatThePassesChanged) {
  ID3DXEffect* fx = Make(kEffect);
  ASSERT_NE(fx, nullptr);
  uint32_t texel = 0xFF0000FF;
  IDirect3DTexture9* tex = MakeTexture(1, 1, D3DFMT_A8R8G8B8, &texel, 4);
  IDirect3DTexture9* mine = MakeTexture(1, 1, D3DFMT_A8R8G8B8, &texel, 4);
  const char* psSrc = "vec4 keep(vec2 t) { return vec4(1.0); }\n";
  ID3DXBuffer* code = nullptr;
  ASSERT_EQ(D3DXCompileShader(psSrc, (UINT)strlen(psSrc), nullptr, nullptr, "keep", "ps_3_0", 0, &code, nullptr, nullptr), D3D_OK);
  IDirect3DPixelShader9* ps = nullptr;
  dev->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &ps);
  code->Release();

  dev->SetRenderState(D3DRS_ZENABLE, FALSE);
  dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
  dev->SetTexture(1, mine);
  dev->SetPixelShader(ps);
  fx->SetTexture(fx->GetParameterByName(nullptr, "base"), tex);
  UINT passes = 0;
  ASSERT_EQ(fx->Begin(&passes, 0), D3D_OK);
  EXPECT_EQ(fx->Begin(&passes, 0), D3DERR_INVALIDCALL) << "nested Begin";
  EXPECT_EQ(fx->BeginPass(1), D3DERR_INVALIDCALL) << "a pass past the last";
  ASSERT_EQ(fx->BeginPass(0), D3D_OK);
  DWORD v = 0;
  dev->GetRenderState(D3DRS_ZENABLE, &v);
  EXPECT_EQ(v, (DWORD)TRUE);
  dev->GetRenderState(D3DRS_ZFUNC, &v);
  EXPECT_EQ(v, (DWORD)D3DCMP_ALWAYS);
  IDirect3DBaseTexture9* bound = nullptr;
  dev->GetTexture(1, &bound);
  EXPECT_EQ(bound, tex) << "the sampler's texture on its unit";
  if (bound) bound->Release();
  fx->EndPass();
  ASSERT_EQ(fx->End(), D3D_OK);
  dev->GetRenderState(D3DRS_ZENABLE, &v);
  EXPECT_EQ(v, (DWORD)FALSE);
  dev->GetRenderState(D3DRS_ALPHABLENDENABLE, &v);
  EXPECT_EQ(v, (DWORD)FALSE);
  dev->GetRenderState(D3DRS_ZFUNC, &v);
  EXPECT_EQ(v, (DWORD)D3DCMP_LESS);
  dev->GetTexture(1, &bound);
  EXPECT_EQ(bound, mine);
  if (bound) bound->Release();
  IDirect3DPixelShader9* nowPS = nullptr;
  dev->GetPixelShader(&nowPS);
  EXPECT_EQ(nowPS, ps);
  if (nowPS) nowPS->Release();
  IDirect3DVertexShader9* nowVS = nullptr;
  dev->GetVertexShader(&nowVS);
  EXPECT_EQ(nowVS, nullptr);
  EXPECT_EQ(fx->End(), D3DERR_INVALIDCALL);

  // A cube map on a 2D sampler binds nothing.
  IDirect3DCubeTexture9* cube = nullptr;
  ASSERT_EQ(dev->CreateCubeTexture(1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
  fx->SetTexture(fx->GetParameterByName(nullptr, "base"), cube);
  fx->Begin(&passes, 0);
  fx->BeginPass(0);
  dev->GetTexture(1, &bound);
  EXPECT_EQ(bound, nullptr);
  if (bound) bound->Release();
  fx->EndPass();
  fx->End();

  dev->SetPixelShader(nullptr);
  dev->SetTexture(1, nullptr);
  fx->Release();  // lets go of its texture references
  cube->Release();
  ps->Release();
  tex->Release();
  mine->Release();
}

TEST_F(Fx, CreationFailures) {
  std::string text;
  // A GLSL error is reported in the file's own lines: line 3 here.
  ID3DXEffect* fx = Make("uniform vec4 a;\n#ifdef KT_PIXEL\nvec4 ps(vec2 t) { return nothing; }\n#endif\n"
                         "technique { pass { PixelShader = ps; } }\n",
                         D3DXERR_INVALIDDATA, &text);
  EXPECT_EQ(fx, nullptr);
  EXPECT_NE(text.find("0:3("), std::string::npos) << text;
  // The file's own errors name their line.
  Make("uniform vec4 a;\ntechnique {\n pass { ZEnable = MAYBE; }\n}\n", D3DXERR_INVALIDDATA, &text);
  EXPECT_EQ(text.find("line 3:"), 0u) << text;
  Make("uniform vec4 a < string n = \"x\"; >;\n", D3DXERR_INVALIDDATA, &text);
  EXPECT_EQ(text.find("line 1:"), 0u) << text;
  Make("uniform sampler2D s;\n", D3DXERR_INVALIDDATA, &text);
  EXPECT_NE(text.find("binding"), std::string::npos) << text;
  // An entry no stage has fails to compile.
  Make("technique { pass { VertexShader = missing; } }\n", D3DXERR_INVALIDDATA, &text);
  // An effect script's own text is not an effect file.
  Make("Effect glow\nFX glow.fx\nSet power 2\n", D3DXERR_INVALIDDATA, &text);

  // HLSL effect files: the compiler's errors in the file's lines, even in a function no pass
  // names; an entry or a profile that does not fit names the pass's line.
  Make("float4 a;\n\nfloat4 unused() : COLOR0 { return nothing; }\n"
       "float4 ps() : COLOR0 { return a; }\ntechnique { pass { PixelShader = compile ps_2_0 ps(); } }\n",
       D3DXERR_INVALIDDATA, &text);
  EXPECT_NE(text.find(":3:"), std::string::npos) << text;
  Make("float4 a;\nfloat4 ps() : COLOR0 { return a; }\n"
       "technique {\n pass { PixelShader = compile ps_2_0 missing(); }\n}\n",
       D3DXERR_INVALIDDATA, &text);
  EXPECT_EQ(text.find("line 4: missing"), 0u) << text;
  Make("float4 a;\nfloat4 ps() : COLOR0 { return a; }\n"
       "technique {\n pass { VertexShader = compile ps_2_0 ps(); }\n}\n",
       D3DXERR_INVALIDDATA, &text);
  EXPECT_EQ(text.find("line 4: ps: profile"), 0u) << text;

  ID3DXEffect* out = nullptr;
  const char* ok = "technique { pass { } }\n";
  EXPECT_EQ(D3DXCreateEffect(nullptr, ok, 20, nullptr, nullptr, 0, nullptr, &out, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXCreateEffect(dev, nullptr, 20, nullptr, nullptr, 0, nullptr, &out, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(D3DXCreateEffect(dev, ok, 0, nullptr, nullptr, 0, nullptr, &out, nullptr), D3DERR_INVALIDCALL);
  D3DXMACRO defs[] = {{"A", "1"}, {nullptr, nullptr}};
  EXPECT_EQ(D3DXCreateEffect(dev, ok, 20, defs, nullptr, 0, nullptr, &out, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(out, nullptr);
  // A length past a NUL reads only up to it.
  ASSERT_EQ(D3DXCreateEffect(dev, ok, 4096, nullptr, nullptr, 0, nullptr, &out, nullptr), D3D_OK);
  out->Release();
}

}  // namespace
