// The UI-script tests' widget: type "T", a plain window that records what tracks and scripts
// do to it (image, colour, flips) and reports a colour of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/ktIFace.h"
#include "core/ktReader.h"
#include "tests/support/LogCapture.h"

#include "ui/ktUIMgr.h"
#include "ui/ktUIRegister.h"
#include "ui/ktUIWin.h"

class UITestWin : public ktUIWin {
 public:
  uint32_t colour = 0x80402010;

  explicit UITestWin(ktUIMgr* owner) : ktUIWin(owner) {}
  const char* GetTypeName() override { return "T"; }
  ktUIWin* Clone() override {
    UITestWin* c = new UITestWin(owner);
    c->CopyFrom(*this);
    c->CopyChildren(this);
    return c;
  }
  void CopyFrom(const ktUIWin& src) override {
    ktUIWin::CopyFrom(src);
    if (auto* t = dynamic_cast<const UITestWin*>(&src)) colour = t->colour;
  }
  bool SetImage(const char* image) override {
    Calls().push_back(Who() + ":image " + image);
    return true;
  }
  void SetColor(uint32_t c) override {
    char text[32];
    snprintf(text, sizeof text, ":colour %08X", c);
    Calls().push_back(Who() + text);
    colour = c;
  }
  uint32_t GetColor() override { return colour; }
  void SetRectWH(float x, float y, float w, float h) override {
    Calls().push_back(Who() + ":rectWH");
    ktUIWin::SetRectWH(x, y, w, h);
  }
  void SetPos(float x, float y) override {
    Calls().push_back(Who() + ":pos");
    ktUIWin::SetPos(x, y);
  }
  void SetWidth(float w) override {
    Calls().push_back(Who() + ":width");
    ktUIWin::SetWidth(w);
  }
  void SetHeight(float h) override {
    Calls().push_back(Who() + ":height");
    ktUIWin::SetHeight(h);
  }
  void FlipW() override { Calls().push_back(Who() + ":flipW"); }
  void FlipH() override { Calls().push_back(Who() + ":flipH"); }

  // Every recorded call of every T, in order.
  static std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
  }
  // Registers the type once per process.
  static void Register() {
    static bool done = false;
    if (done) return;
    g_UIRegister.Register("T", &Make);
    done = true;
  }

 private:
  static ktUIWin* Make(ktUIMgr* owner) { return new UITestWin(owner); }
  std::string Who() const { return name.text ? name.text : "?"; }
};

// The UI-script tests' fixture: type "T" registered, a 640 x 480 screen, no parse error left
// over, and the log captured.
class UIScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UITestWin::Register();
    UITestWin::Calls().clear();
    g_ParseError = 0;
    g_IFace.app.width = 640;
    g_IFace.app.height = 480;
  }
  // Loads text into mgr as the script "t.ui" and returns what it logged.
  std::string Load(ktUIMgr& mgr, std::string text) {
    ktReader r(text.data());
    r.name = "t.ui";
    log.Clear();
    mgr.LoadScript(&r);
    return log.Texts();
  }
  LogCapture log;
};
