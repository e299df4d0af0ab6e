// Shader scripts read through the facade from a mounted pack, one small script per case, each
// checked field by field with the lines it logs.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "core/ktIFace.h"
#include "render/ktRDevice.h"
#include "render/ktShader.h"
#include "render/ktShaderMgr.h"
#include "render/ktShaderPass.h"
#include "tests/render/RecordingDevice.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PackBuilder.h"

namespace {

// A material "m" with one pass holding body.
std::string InPass(const std::string& body) { return "Shader m\n{\n{\n" + body + "\n}\n}\n"; }
// A material "m" with two passes.
std::string InPasses(const std::string& first, const std::string& second) {
  return "Shader m\n{\n{\n" + first + "\n}\n{\n" + second + "\n}\n}\n";
}

// New materials go to the end of the list; NULL when the script made none.
ktShader* Last(ktShaderMgr& m) { return m.shaders.count ? m.shaders[m.shaders.count - 1] : nullptr; }
// Pass i of the last material; a pass of defaults when there is none, so a failed case reports
// its fields instead of crashing.
ktShaderPass* P(ktShaderMgr& m, int i = 0) {
  // One object shared by all cases, so checks must only read from it.
  static ktShaderPass none;
  ktShader* s = Last(m);
  return s && i < s->passes.count ? s->passes[i] : &none;
}
std::string Floats(const float* v, int n) {
  std::string s;
  // Cutting to five characters compares three decimals for values from 0 to below 10: 0.1f prints
  // as "0.100000" and becomes "0.100". That hides float rounding.
  for (int i = 0; i < n; ++i) s += (i ? " " : "") + std::to_string(v[i]).substr(0, 5);
  return s;
}
std::string Params(const defTCMod& mod) {
  std::string s;
  // Four characters here, so two decimals: 0.25 gives "0.25".
  for (int i = 0; i < mod.params.count; ++i) s += (i ? " " : "") + std::to_string(mod.params[i]).substr(0, 4);
  return s;
}

// One row of the table: a script, a check on the manager it was loaded into, and the exact log. An
// empty log list is a demand too: nothing may be logged.
struct Case {
  const char* why;
  std::string script;
  std::function<void(ktShaderMgr&)> check;
  std::vector<std::string> log;  // every line logged, in order
  const char* file;              // the name asked for; NULL = this case's own script
  // The defaults let rows that log nothing and use their own script leave out the last two values.
  Case(const char* w, std::string s, std::function<void(ktShaderMgr&)> c,
       std::vector<std::string> l = {}, const char* f = nullptr)
      : why(w), script(std::move(s)), check(std::move(c)), log(std::move(l)), file(f) {}
};

const uint32_t kDefaultPass = kPassDepthWrite | kPassCullBack;  // 0x10010

// Builds the table. Each row gets its own manager, so rows do not depend on one another and can be
// added anywhere.
std::vector<Case> Cases() {
  return {
      {"Blend One Zero blends and still writes depth", InPass("Blend One Zero"),
       [](ktShaderMgr& m) {
         EXPECT_EQ(P(m)->flags, kDefaultPass | kPassBlend);
         // The stored factors have Direct3D's values: 2 is D3DBLEND_ONE and 1 is D3DBLEND_ZERO.
         EXPECT_EQ(P(m)->blendSrc, 2u);
         EXPECT_EQ(P(m)->blendDst, 1u);
       }},
      {"Blend SrcAlpha InvSrcAlpha turns depth writes off", InPass("Blend SrcAlpha InvSrcAlpha"),
       [](ktShaderMgr& m) {
         // Unlike One Zero above, this blend also sets kPassNoDepthWrite, while the default
         // depth-write bit stays set beside it.
         EXPECT_EQ(P(m)->flags, kDefaultPass | kPassBlend | kPassNoDepthWrite);
         EXPECT_EQ(P(m)->blendSrc, 5u);
         EXPECT_EQ(P(m)->blendDst, 6u);
       }},
      {"blend words ignore case, numbers are expressions", InPass("BLEND oneminussrcalpha 3+3*2"),
       [](ktShaderMgr& m) {
         // The word is another spelling of InvSrcAlpha and gives the same 6.
         EXPECT_EQ(P(m)->blendSrc, 6u);
         // Usual precedence would give 3 + 6 = 9, so 12 shows that operators have none here.
         EXPECT_EQ(P(m)->blendDst, 12u) << "left to right: (3+3)*2";
       }},
      {"Diffuse in the first pass: the pass and the material", InPasses("Diffuse 1 0 0 1", "Map a.png"),
       [](ktShaderMgr& m) {
         EXPECT_EQ(Floats(P(m, 0)->diffuse, 4), "1.000 0.000 0.000 1.000");
         EXPECT_TRUE(P(m, 0)->flags & kPassMaterial);
         // The first pass passes its diffuse colour on to the material as well; the row below
         // shows that a later pass does not.
         EXPECT_EQ(Floats(Last(m)->diffuse, 4), "1.000 0.000 0.000 1.000");
         EXPECT_FALSE(P(m, 1)->flags & kPassMaterial);
       }},
      {"Diffuse in the second pass: that pass only", InPasses("Map a.png", "Diffuse 1 0 0 1"),
       [](ktShaderMgr& m) {
         EXPECT_EQ(Floats(P(m, 1)->diffuse, 4), "1.000 0.000 0.000 1.000");
         EXPECT_EQ(P(m, 1)->flags, kDefaultPass | kPassMaterial);
         // 0.8 0.8 0.8 1 is the default, seen here on the material and on the pass without a
         // Diffuse line.
         EXPECT_EQ(Floats(Last(m)->diffuse, 4), "0.800 0.800 0.800 1.000");
         EXPECT_EQ(Floats(P(m, 0)->diffuse, 4), "0.800 0.800 0.800 1.000");
       }},
      {"material colours outside a pass", "Shader m\n{\nAmbient 0.1 0.2 0.3 0.4\nSpecular 0 0 1 1\n"
                                          "Emission 1 1 0 0\nShininess 7.5\n}\n",
       [](ktShaderMgr& m) {
         ktShader* s = Last(m);
         EXPECT_EQ(Floats(s->ambient, 4), "0.100 0.200 0.300 0.400");
         EXPECT_EQ(Floats(s->specular, 4), "0.000 0.000 1.000 1.000");
         EXPECT_EQ(Floats(s->emission, 4), "1.000 1.000 0.000 0.000");
         EXPECT_EQ(s->shininess, 7.5f);
         // Without an inner block there is no pass, so the four values went straight to the
         // material.
         EXPECT_EQ(s->passes.count, 0);
       }},
      {"material flags, in and out of a pass",
       "Shader m\n{\nNoCollide\nNoBlock\nnoCULL\nNoLight\n{\nNoDraw\nNoFog\nMask\nFlat\n}\n}\n",
       [](ktShaderMgr& m) {
         // Eight keywords, eight bits. The four written inside the pass also land on the material,
         // and the pass keeps its default flags.
         EXPECT_EQ(Last(m)->flags, 0x4u | 0x8 | 0x10 | 0x40 | 0x80 | 0x100 | 0x200 | 0x1000);
         EXPECT_EQ(P(m)->flags, kDefaultPass);
       }},
      {"\"7 Back\" is Cull Back; Cull Front", InPasses("Cull Front\n7 Back", "Cull Front"),
       [](ktShaderMgr& m) {
         // A keyword can be given by number: 7 stands for Cull. The later line replaces the Cull
         // Front before it.
         EXPECT_EQ(P(m, 0)->flags, kDefaultPass);
         EXPECT_EQ(P(m, 1)->flags, kPassDepthWrite | kPassCullFront);
       }},
      {"Cull No keeps 0x10 of the default", InPass("Cull No"),
       [](ktShaderMgr& m) { EXPECT_EQ(P(m)->flags, kPassDepthWrite); }},
      {"Cull 3 takes only cull bits: no alpha test, no blending", InPass("Cull 3"),
       [](ktShaderMgr& m) { EXPECT_EQ(P(m)->flags, kPassDepthWrite); }},
      {"DepthWrite false", InPass("DepthWrite false"),
       [](ktShaderMgr& m) { EXPECT_EQ(P(m)->flags, kPassCullBack | kPassNoDepthWrite); }},
      {"DepthWrite false then DepthTest true", InPass("DepthWrite false\nDepthTest true"),
       [](ktShaderMgr& m) { EXPECT_EQ(P(m)->flags, kPassCullBack); }},
      {"DepthTest off, then DepthWrite yes", InPasses("DepthTest off", "DepthTest off\nDepthWrite yes"),
       [](ktShaderMgr& m) {
         // DepthTest off adds kPassNoDepthWrite but leaves kPassDepthWrite set, whereas DepthWrite
         // false also clears the latter. This difference lets the row on keyword numbers tell the
         // two apart.
         EXPECT_EQ(P(m, 0)->flags, kDefaultPass | kPassNoDepthWrite);
         // DepthWrite yes takes kPassNoDepthWrite away again, which brings the pass back to its
         // defaults.
         EXPECT_EQ(P(m, 1)->flags, kDefaultPass);
       }},
      {"keyword numbers are values, not rows: 21 DepthTest, 22 DepthWrite", InPasses("21 false", "22 false"),
       [](ktShaderMgr& m) {
         EXPECT_EQ(P(m, 0)->flags, kDefaultPass | kPassNoDepthWrite);
         EXPECT_EQ(P(m, 1)->flags, kPassCullBack | kPassNoDepthWrite);
       }},
      {"Depth Less", InPass("Blend One One\nDepth Less"),
       [](ktShaderMgr& m) {
         EXPECT_EQ(P(m)->flags, kDefaultPass | kPassBlend | kPassDepthFunc);
         // Comparison functions use Direct3D's numbers: 2 is D3DCMP_LESS, and the alpha rows use
         // the same scale, with 5 for greater and 7 for greater or equal.
         EXPECT_EQ(P(m)->depthFunc, 2u);
       }},
      {"Alpha Greater 0.5: byte 127", InPass("Alpha Greater 0.5"),
       [](ktShaderMgr& m) {
         // An alpha test turns depth writes off too, as the SrcAlpha blend does.
         EXPECT_EQ(P(m)->flags, kDefaultPass | kPassAlphaTest | kPassNoDepthWrite);
         EXPECT_EQ(P(m)->alphaFunc, 5u);
         EXPECT_EQ(P(m)->alphaRef, 0.5f);
         // 0.5 * 255 is 127.5, and the fraction is cut off, not rounded.
         EXPECT_EQ(P(m)->alphaRefByte, 127u);
       }},
      {"Alpha references outside 0..1 clamp to bytes 0 and 255", InPasses("Alpha Greater -1", "Alpha GEqual 2"),
       [](ktShaderMgr& m) {
         EXPECT_EQ(P(m, 0)->alphaRefByte, 0u);
         EXPECT_EQ(P(m, 1)->alphaRefByte, 255u);
         EXPECT_EQ(P(m, 1)->alphaFunc, 7u);
         EXPECT_EQ(P(m, 1)->alphaRef, 2.0f) << "the reference itself is kept";
       }},
      {"Alpha without its reference: logged, the rest applied", InPass("Alpha Less"),
       [](ktShaderMgr& m) {
         // The missing number reads as 0, but the function and the flag are still set: an error is
         // logged without undoing the line.
         EXPECT_EQ(P(m)->alphaFunc, 2u);
         EXPECT_EQ(P(m)->alphaRefByte, 0u);
         EXPECT_TRUE(P(m)->flags & kPassAlphaTest);
       },
       {"case.shd Line 4 Error!"}},
      {"Map: flags 0xB, the base map; its coordinate set is optional", InPass("Map a.png\nMap b.png 2"),
       [](ktShaderMgr& m) {
         ktShaderPass* p = P(m);
         ASSERT_EQ(p->layers.count, 2);
         EXPECT_EQ(std::string(p->layers[0]->file.text), "a.png");
         EXPECT_EQ(p->layers[0]->flags, 0xBu);
         // A map line without a set number uses coordinate set 0 and logs no error.
         EXPECT_EQ(p->layers[0]->texCoordSet, 0);
         EXPECT_EQ(p->layers[1]->texCoordSet, 2);
         EXPECT_EQ(p->baseMap, p->layers[0]);
       }},
      {"Mipmap false, Compress off, CubeMap, VolumeMap",
       InPass("CubeMap c.png\nMipmap false\nMap a.png\nCompress off\nVolumeMap v.png"),
       [](ktShaderMgr& m) {
         ktShaderPass* p = P(m);
         ASSERT_EQ(p->layers.count, 3);
         // Switches touch later layers only. The cube map came before both and keeps its low bits
         // 0x3; the Map after Mipmap false has lost 0x1, going from 0xB to 0xA; the volume map
         // after Compress off has lost 0x2 as well.
         EXPECT_EQ(p->layers[0]->flags, 0x13u);
         EXPECT_EQ(p->layers[1]->flags, 0xAu);
         EXPECT_EQ(p->layers[2]->flags, 0x20u);
         EXPECT_EQ(p->baseMap, p->layers[0]) << "the first layer is the base map";
         EXPECT_EQ(p->texFlags, 0u);
       }},
      {"BorderColor: flag 0x400000 on later layers, the device's packing",
       InPass("BorderColor RGBA(1,2,3,4)\nLightMap l.png\nBumpMap b.png\nSpecularMap s.png"),
       [](ktShaderMgr& m) {
         ktShaderPass* p = P(m);
         ASSERT_EQ(p->layers.count, 3);
         EXPECT_EQ(p->layers[0]->flags, 0x40000Bu);
         // The recording device packs alpha first, as 0xAARRGGBB, so RGBA(1,2,3,4) becomes 04 01
         // 02 03.
         EXPECT_EQ(p->borderColour, 0x04010203u);
         EXPECT_EQ(p->lightMap, p->layers[0]);
         EXPECT_EQ(p->bumpMap, p->layers[1]);
         EXPECT_EQ(p->specularMap, p->layers[2]);
         EXPECT_EQ(p->baseMap, nullptr) << "only Map makes a base map";
       }},
      {"a map without a file: logged, no layer", InPass("Map\nCubeMap"),
       [](ktShaderMgr& m) { EXPECT_EQ(P(m)->layers.count, 0); },
       {"case.shd Line 4 Error!", "case.shd Line 5 Error!"}},
      {"Nearest yes, Repeat off; on and no the other way", InPasses("Nearest yes\nRepeat off", "Nearest no\nRepeat on"),
       [](ktShaderMgr& m) {
         // Direct3D's numbers again: filter 1 is point and 2 is linear, address 3 is clamp and 1
         // is wrap.
         EXPECT_EQ(P(m, 0)->filter, 1u);
         EXPECT_EQ(P(m, 0)->address, 3u);
         EXPECT_EQ(P(m, 1)->filter, 2u);
         EXPECT_EQ(P(m, 1)->address, 1u);
       }},
      {"TexFilter and TexAddress by table; an unknown word is 0", InPasses("TexFilter Gauss\nTexAddress MirrorOnce", "TexFilter fuzzy\nTexAddress 4"),
       [](ktShaderMgr& m) {
         EXPECT_EQ(P(m, 0)->filter, 5u);
         EXPECT_EQ(P(m, 0)->address, 5u);
         EXPECT_EQ(P(m, 1)->filter, 0u);
         // A plain number is taken as the value itself, without a look-up in the table of words.
         EXPECT_EQ(P(m, 1)->address, 4u);
       }},
      {"RGBGen RGB in the device's packing", InPass("RGBGen RGB RGBA(10,20,30,40)"),
       [](ktShaderMgr& m) {
         // Alpha 40 is 28 in hex and goes on top, followed by 10, 20 and 30 as 0A, 14 and 1E.
         EXPECT_EQ(P(m)->colour, 0x280A141Eu);
         EXPECT_EQ(P(m)->rgbGen, 5u);
         EXPECT_TRUE(P(m)->flags & kPassColour);
       }},
      {"RGBGen Identity clears the colour flag", InPass("RGBGen RGB 5\nRGBGen Identity"),
       [](ktShaderMgr& m) { EXPECT_EQ(P(m)->flags, kDefaultPass); }},
      {"RGBGen Wave: frequency in radians, the phase kept", InPass("RGBGen Wave Sin 0.5 0.5 0.25 2"),
       [](ktShaderMgr& m) {
         ktShaderPass* p = P(m);
         EXPECT_EQ(p->waveType, 0u);
         EXPECT_NE(p->wave, nullptr);
         EXPECT_EQ(p->waveBase, 0.5f);
         EXPECT_EQ(p->waveAmplitude, 0.5f);
         EXPECT_EQ(p->wavePhase, 0.25f);
         // The wave starts at its phase, so the position must be set when the line is read and not
         // wait for the first update.
         EXPECT_EQ(p->wavePosition, 0.25f);
         // Two turns a second are stored as 2 * 2 pi, about 12.57 radians a second.
         EXPECT_EQ(p->waveFrequency, 2 * 6.2831855f);
         EXPECT_TRUE(p->flags & kPassColour);
       }},
      {"RGBGen Wave Program starts its clock at 0", InPass("RGBGen Wave Program 1 2 1 0.5"),
       [](ktShaderMgr& m) {
         EXPECT_EQ(P(m)->waveType, 6u);
         // For Program the third number is a time and not a phase, so it must not move the
         // starting position, which is checked next.
         EXPECT_EQ(P(m)->wavePhase, 1.0f) << "the release time";
         EXPECT_EQ(P(m)->wavePosition, 0.0f);
       }},
      {"RGBGen Vertex and Bump mark the material; Toon nothing", InPasses("RGBGen Vertex\nRGBGen Toon", "RGBGen Bump"),
       [](ktShaderMgr& m) {
         // Vertex and Bump each add one bit to the material, even from different passes.
         EXPECT_EQ(Last(m)->flags, 0x420u);
         EXPECT_EQ(P(m, 1)->rgbGen, 3u);
       }},
      {"RGBGen Wave without its numbers: one line, the type kept", InPass("RGBGen Wave Triangle 0.5"),
       [](ktShaderMgr& m) {
         EXPECT_EQ(P(m)->waveType, 1u);
         // The one number present is kept and the missing ones read as 0. Three are missing, yet
         // the line is reported once.
         EXPECT_EQ(P(m)->waveBase, 0.5f);
         EXPECT_EQ(P(m)->waveAmplitude, 0.0f);
       },
       {"case.shd Line 4 Error!"}},
      {"RGBGen Wave 9 chooses no wave function", InPass("RGBGen Wave 9 0.5 0.5 0 1"),
       [](ktShaderMgr& m) {
         EXPECT_EQ(P(m)->waveType, 9u);
         // The number is stored as written, but with no function behind it an update has nothing
         // to call and leaves the colour alone.
         EXPECT_EQ(P(m)->wave, nullptr);
       }},
      {"bare RGBGen RGB and BorderColor read colour 0 and are logged", InPass("RGBGen RGB\nBorderColor"),
       [](ktShaderMgr& m) {
         EXPECT_EQ(P(m)->colour, 0u);
         EXPECT_EQ(P(m)->borderColour, 0u);
         // The default 0x3 plus the border flag 0x400000: the flag is set even though the colour
         // itself was missing.
         EXPECT_EQ(P(m)->texFlags, 0x400003u);
       },
       {"case.shd Line 4 Error!", "case.shd Line 5 Error!"}},
      {"tcMod parameters padded to the kind's count", InPass("tcMod Rotate\ntcMod Scroll 0.5 0.25\ntcMod stretch 1\ntcMod Camera"),
       [](ktShaderMgr& m) {
         ktShaderPass* p = P(m);
         ASSERT_EQ(p->tcMods.count, 4);
         EXPECT_EQ(p->flags, kDefaultPass | kPassTCMod);
         EXPECT_EQ(p->tcMods[0].kind, 1u);
         // Missing parameters are filled with zeros and not logged. Rotate takes one, Scroll two,
         // Stretch five and Camera none, so "stretch 1" ends up with its 1 and four zeros.
         EXPECT_EQ(Params(p->tcMods[0]), "0.00");
         EXPECT_EQ(Params(p->tcMods[1]), "0.50 0.25");
         EXPECT_EQ(Params(p->tcMods[2]), "1.00 0.00 0.00 0.00 0.00");
         EXPECT_EQ(p->tcMods[3].params.count, 0);
       }},
      {"tcMod kinds outside the table get no parameters", InPass("tcMod 9 1 2\ntcMod -1 3"),
       [](ktShaderMgr& m) {
         ASSERT_EQ(P(m)->tcMods.count, 2);
         EXPECT_EQ(P(m)->tcMods[0].kind, 9u);
         // The kind is kept but the numbers after it are dropped, as no parameter count is known
         // for it. Code that uses kind as an index must check its range first; -1 is stored as the
         // largest unsigned value.
         EXPECT_EQ(P(m)->tcMods[0].params.count, 0);
         EXPECT_EQ(P(m)->tcMods[1].kind, 0xFFFFFFFFu);
         EXPECT_EQ(P(m)->tcMods[1].params.count, 0);
       }},
      {"tcGen, tcID, PolyMode, PointSize, LineWidth, DepthBias, TexBind",
       InPass("tcGen Sphere\ntcID 3\nPolyMode Line\nPointSize 4\nLineWidth 2\nDepthBias 0.5\nTexBind"),
       [](ktShaderMgr& m) {
         ktShaderPass* p = P(m);
         // Five of the seven keywords set a flag; tcID and TexBind do not.
         EXPECT_EQ(p->flags, kDefaultPass | kPassTCGen | kPassFillMode | kPassPointSize | kPassLineWidth | kPassDepthBias);
         EXPECT_EQ(p->tcGen, 2u);
         EXPECT_EQ(p->tcID, 3);
         // 2 is D3DFILL_WIREFRAME.
         EXPECT_EQ(p->fillMode, 2u);
         EXPECT_EQ(p->pointSize, 4.0f);
         EXPECT_EQ(p->lineWidth, 2.0f);
         EXPECT_EQ(p->depthBias, 0.5f);
       }},
      {"FX, FXFile, FXScript", InPasses("FX 3\nFXFile a.fx", "FXScript b.fxs"),
       [](ktShaderMgr& m) {
         // FX gives the id directly. The other two only note a name when the script is read, so
         // the second pass still has -1, meaning no effect.
         EXPECT_EQ(P(m, 0)->effectId, 3);
         EXPECT_EQ(std::string(P(m, 0)->fxFile.text), "a.fx");
         EXPECT_EQ(std::string(P(m, 1)->fxScript.text), "b.fxs");
         EXPECT_EQ(P(m, 1)->effectId, -1);
       }},
      {"Animap: rate and frames with the flags of the moment", InPass("Mipmap off\nAnimap 2 a.png b.png c.png"),
       [](ktShaderMgr& m) {
         ktShaderPass* p = P(m);
         EXPECT_TRUE(p->flags & kPassAnimap);
         EXPECT_EQ(p->frameRate, 2.0f);
         ASSERT_EQ(p->frames.count, 3);
         EXPECT_EQ(std::string(p->frames[2]->file.text), "c.png");
         // Mipmap off stands before Animap, so its frames lack 0x1 just as a Map layer would.
         EXPECT_EQ(p->frames[0]->flags, 0xAu);
         EXPECT_EQ(p->layers.count, 0) << "frames are not layers";
       }},
      {"Animap without a rate", InPass("Animap"),
       [](ktShaderMgr& m) {
         EXPECT_EQ(P(m)->frameRate, 0.0f);
         EXPECT_EQ(P(m)->frames.count, 0);
       },
       {"case.shd Line 4 Error!"}},
      {"a missing number is logged once, with its line; the line still applies",
       "Shader m\n{\n\n  {\n\tDiffuse 1 0\n    Map a.png\n  }\n}\n",
       [](ktShaderMgr& m) {
         EXPECT_EQ(Floats(P(m)->diffuse, 4), "1.000 0.000 0.000 0.000");
         EXPECT_EQ(P(m)->layers.count, 1);
       },
       {"case.shd Line 5 Error!"}},
      {"comments of every form and blank lines",
       "// Shader Hidden\n\\\\ Shader Hidden2\n/*\nShader Hidden3\n*/\n\n \t \nShader Shown\n{\n{\n// Map x.png\nMap a.png\n}\n}\n",
       [](ktShaderMgr& m) {
         // Each comment form hides a Shader line, so a form that was not recognised could bring in
         // another name.
         ASSERT_EQ(m.shaders.count, 1);
         EXPECT_NE(m.Find("shown"), nullptr);
         EXPECT_EQ(P(m)->layers.count, 1);
       }},
      {"unknown keywords and numbers that name none are ignored silently", InPass("Sparkle 1 2\n0 Back\n99 9\nMap a.png"),
       [](ktShaderMgr& m) {
         // Neither 0 nor 99 is the number of a keyword, so "0 Back" does not change culling.
         EXPECT_EQ(P(m)->flags, kDefaultPass);
         EXPECT_EQ(P(m)->layers.count, 1);
       }},
      {"keywords outside blocks and pass keywords outside passes are ignored",
       "NoDraw\nMap x.png\nDiffuse 1 0 0 1\nShader m\n{\nMap b.png\nBlend One One\nDiffuse 0 1 0 1\n}\n",
       [](ktShaderMgr& m) {
         ASSERT_EQ(m.shaders.count, 1);
         EXPECT_EQ(Last(m)->flags, 0u);
         EXPECT_EQ(Last(m)->passes.count, 0);
         // The Diffuse line before any block is dropped, while the one inside the material
         // applies. Map and Blend need a pass and do nothing at material level.
         EXPECT_EQ(Floats(Last(m)->diffuse, 4), "0.000 1.000 0.000 1.000");
       }},
      {"a block before any Shader line is named \"\"", "{\n{\nMap a.png\n}\n}\nShader b\n{\n}\n",
       [](ktShaderMgr& m) {
         ASSERT_EQ(m.shaders.count, 2);
         // The material has no name text at all, yet is found under the empty name: the look-up
         // treats NULL as "".
         EXPECT_EQ(m.Find(""), m.shaders[0]);
         EXPECT_EQ(m.shaders[0]->name.text, nullptr);
       }},
      {"a name stays pending for later blocks; the later one wins Find",
       "Shader Water\n{\n}\n{\n}\nShader water\n{\n}\n",
       [](ktShaderMgr& m) {
         ASSERT_EQ(m.shaders.count, 3);
         EXPECT_EQ(m.Find("WATER"), m.shaders[2]);
         // The second block has no Shader line of its own and takes the last name read, in its
         // original spelling. Names compare without case, so all three materials share one key and
         // the last made is found.
         EXPECT_EQ(std::string(m.shaders[1]->name.text), "Water");
         EXPECT_EQ(m.shaders[1]->index, 1);
         EXPECT_EQ(m.shaders[2]->index, 2);
       }},
      {"a stray \"}\" does not stop later blocks opening", "}\n}\nShader a\n{\n{\nMap a.png\n}\n}\n",
       [](ktShaderMgr& m) {
         // Nesting must not go below zero: after two stray closing braces, the next "{" still
         // opens a material and the one inside it a pass.
         ASSERT_EQ(m.shaders.count, 1);
         EXPECT_EQ(P(m)->layers.count, 1);
       }},
      {"a missing script: false, and the facade's line", "",
       [](ktShaderMgr& m) { EXPECT_EQ(m.shaders.count, 0); }, {"File not Found:nowhere.shd"}, "nowhere.shd"},
  };
}

// Packs every case's script under a numbered name, mounts the pack once and loads the scripts one
// at a time through the facade. Each result is checked, then its log lines.
TEST(ShaderScript, TableThroughThePack) {
  RecordingDevice dev;
  g_RDevice.device = &dev;
  std::vector<Case> cases = Cases();
  std::list<PackEntry> entries;
  for (size_t i = 0; i < cases.size(); ++i)
    if (!cases[i].file) entries.push_back({"case" + std::to_string(i) + ".shd", cases[i].script});
  // The pack must be registered under the same number that LoadPack asks for below.
  RegisterPack(4712, BuildPack(entries));
  ASSERT_TRUE(g_IFace.LoadPack(4712, nullptr));
  // Starts after the pack is mounted, so lines logged by mounting cannot be charged to the first
  // case.
  LogCapture log;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    // Adds the row's description to any failure inside this round, as the checks themselves do not
    // name their case.
    SCOPED_TRACE(c.why);
    std::string name = c.file ? c.file : "case" + std::to_string(i) + ".shd";
    // Made inside the loop, so each manager is gone before the next case and before the device
    // pointer is cleared.
    ktShaderMgr m;
    // Loading should fail just for a row that names its own file, as that name was not put into
    // the pack.
    EXPECT_EQ(ktShaderMgr::LoadScript(name.c_str(), &m, 0, nullptr), c.file == nullptr);
    c.check(m);
    std::vector<std::string> lines;
    for (auto& r : log.Take()) {
      EXPECT_EQ(r.first, kLogRed) << r.second;
      size_t at = r.second.find(name);
      // Error lines carry this case's file name; show it as "case.shd" in the table.
      lines.push_back(at == 0 && !c.file ? "case.shd" + r.second.substr(name.size()) : r.second);
    }
    EXPECT_EQ(lines, c.log);
  }
  // The mounted pack and the device pointer are both global, so they are put back for the tests
  // that follow.
  g_IFace.ReleasePacks();
  g_RDevice.device = nullptr;
}

}  // namespace
