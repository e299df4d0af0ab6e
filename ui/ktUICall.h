// ktUICall: how a window or a UI manager calls back into whoever owns it (the application's
// command handler, its drawing hooked into a window, a widget reacting to one of its parts).
// The engine's delegate (core/ktCall.h) with the toolkit's argument lists.
#pragma once

#include "core/ktCall.h"

class ktUIWin;

// (window): draw hooks, window events, the manager's event hooks, KillFocusCall, PopupCall.
typedef ktCall<ktUIWin*> ktUICall;
// (window, script line index): the manager's CreateCall.
typedef ktCall<ktUIWin*, int> ktUILineCall;
