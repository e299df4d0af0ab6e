// A UI manager on a real 320 x 240 window, driven by the events SDL would deliver for a user:
// each is pushed to SDL and the message loop's work is done for a moment, so it goes through
// the window layer's translation, the window procedure and g_MsgMgr to the manager.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include "core/ktApp.h"
#include "platform/win32/sdlwindow.h"
#include "tests/support/MessagePump.h"
#include "tests/ui/UITestKit.h"
#include "ui/ktUIMgr.h"

class RealWindowTest : public ::testing::Test {
 protected:
  // The window titled `title` and an initialised manager; the first step of a SetUp.
  void Open(const char* title) {
    ASSERT_TRUE(app.Create(title, 320, 240, 32, false, 24, 8));
    SDL_Window* sdl = ktwin32::GetSDLWindow(app.window);
    ASSERT_NE(sdl, nullptr);
    windowId = SDL_GetWindowID(sdl);
    PumpMessages(50);
    mgr = new ktUIMgr;
    mgr->Init();
  }
  void TearDown() override {
    delete mgr;
    app.Destroy();
  }

  void Push(SDL_Event& e) {
    e.common.timestamp = SDL_GetTicks();
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    PumpMessages(20);
  }
  void Motion(int x, int y) {
    SDL_Event e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = windowId;
    e.motion.x = x;
    e.motion.y = y;
    Push(e);
  }
  // The left button, one click.
  void Button(bool down, int x, int y) {
    SDL_Event e = {};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = windowId;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    Push(e);
  }
  // Down and up.
  void Key(SDL_Keycode sym, SDL_Scancode sc, Uint16 mod) {
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
      SDL_Event e = {};
      e.type = type;
      e.key.windowID = windowId;
      e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.sym = sym, e.key.keysym.scancode = sc, e.key.keysym.mod = mod;
      Push(e);
    }
  }
  void Text(const char* utf8) {
    SDL_Event e = {};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = windowId;
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    Push(e);
  }

  ScreenSize screen{320, 240};
  ktApp app;
  Uint32 windowId = 0;
  ktUIMgr* mgr = nullptr;
};
