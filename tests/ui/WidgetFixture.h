// What the widget tests share: the test font on a current recording device, a 640 x 480
// screen, and a UI manager whose texture cache holds the red|blue 2 x 1 "rb.png" (and whatever
// a test adds).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/ktIFace.h"
#include "core/ktReader.h"
#include "core/ktStrUtil.h"
#include "render/ktImage.h"
#include "render/ktShaderMgr.h"
#include "tests/ui/TestFont.h"
#include "ui/ktUIMgr.h"

// A w x h picture from 0xAARRGGBB texels, top row first, packed into the manager's texture
// cache under name; the handle of its atlas page.
inline int AddImage(ktUIMgr* mgr, const char* name, int w, int h, const std::vector<uint32_t>& texels) {
  ktImage image;
  image.Create(w, h, 4);
  for (int i = 0; i < w * h; ++i) {
    uint8_t* p = image.pixels + 4 * i;  // B, G, R, A
    p[0] = uint8_t(texels[size_t(i)]), p[1] = uint8_t(texels[size_t(i)] >> 8);
    p[2] = uint8_t(texels[size_t(i)] >> 16), p[3] = uint8_t(texels[size_t(i)] >> 24);
  }
  return mgr->shaders.texture.AddImage(name, &image, nullptr, 8);
}

// Runs one script line through a widget's keyword table, as the block loader does.
inline int ParseLine(ktUIWin* w, const char* line) {
  std::string copy = line;
  char* token = ktStrTok(&copy[0], " \t");
  return w->ParseCommand(token);
}

// What a widget's SaveProperties writes (or another of its writers: &ktUIObject::Save for the
// whole block).
inline std::string Saved(ktUIWin* w, void (ktUIObject::*write)(FILE*) = &ktUIObject::SaveProperties) {
  FILE* f = tmpfile();
  if (!f) return "(no tmpfile)";
  (w->*write)(f);
  std::string s(size_t(ftell(f)), '\0');
  rewind(f);
  size_t n = fread(&s[0], 1, s.size(), f);
  fclose(f);
  s.resize(n);
  return s;
}

class WidgetTest : public ::testing::Test {
 protected:
  TestFont font;
  ktUIMgr* mgr = nullptr;

  void SetUp() override {
    g_IFace.app.width = 640;
    g_IFace.app.height = 480;
    g_ParseError = 0;
    mgr = new ktUIMgr;
    mgr->Init();
    AddImage(mgr, "rb.png", 2, 1, {0xFFFF0000, 0xFF0000FF});
  }
  void TearDown() override {
    delete mgr;
    g_ParseError = 0;
  }
  // A widget of type made by the manager and added under root.
  template <typename T>
  T* Make(const char* type) {
    T* w = dynamic_cast<T*>(mgr->CreateObject(type));
    if (w) mgr->GetRoot()->AddChild(w);
    return w;
  }
  std::vector<std::string>& Calls() { return font.dev.calls; }
};
