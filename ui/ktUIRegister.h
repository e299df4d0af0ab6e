// ktUIRegister: widget type names ("Panel", "Button", ...) -> factories that make a widget owned
// by a UI manager. One registry for the program, g_UIRegister; names compare exactly.
#pragma once

#include "core/ktRegister.h"

class ktUIMgr;
class ktUIWin;

// Makes one widget of its class for owner; NULL when allocation fails.
typedef ktUIWin* (*ktUIFactory)(ktUIMgr* owner);

class ktUIRegister : public ktRegister<ktUIFactory> {
 public:
  // Registers every widget type, in the toolkit's order.
  ktUIRegister();
  virtual ~ktUIRegister() = default;

  // The factory registered under type (exact), or NULL (also for a NULL type).
  ktUIFactory Find(const char* type);
};

// Constructed in ui/globals.cpp after g_UIMgrLock and before g_UIMgrs; written only there.
extern ktUIRegister g_UIRegister;
