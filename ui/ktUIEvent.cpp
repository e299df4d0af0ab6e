/*
 * Reads the action lines of one script block into a list and later plays them back in order.
 * Tracks and music go through the UI manager, sounds straight to the engine's sound interface.
 */
#include "ui/ktUIEvent.h"

#include "core/ktIFace.h"
#include "core/ktReader.h"
#include "core/ktStrUtil.h"
#include "ui/ktScriptArgs.h"
#include "ui/ktUIMgr.h"

namespace {
// Ids are the action kinds plus one, so that 0 can mean "not an action".
const defKeyword kActions[] = {
    {"PlayTrack", ktUIEvent::PlayTrack + 1}, {"StopTrack", ktUIEvent::StopTrack + 1},
    {"PlaySound", ktUIEvent::PlaySound + 1}, {"PlayMusic", ktUIEvent::PlayMusic + 1},
    {"StopMusic", ktUIEvent::StopMusic + 1},
};
}  // namespace

void ktUIEvent::Load(ktReader* reader) {
  while (char* t = NextBlockLine(reader)) {
    const int id = FindKeyword(t, kActions);
    if (!id) continue;
    defAction a;
    a.kind = id - 1;
    // The arguments come from the same tokenizer as the keyword, so they must be read in script
    // order: name first, then the number.
    CopyName(a.name, NextName());
    if (a.kind == PlayTrack) {
      a.count = NextInt();
    } else if (a.kind == PlayMusic) {
      // The volume is optional, so its token is fetched directly instead of through NextInt, which
      // would report a missing one; param then stays 0.
      if (const char* volume = ktStrTok(nullptr, " \t")) a.param = EvalInt(volume);
    }
    actions.Add(a);
  }
}

void ktUIEvent::Execute(ktUIMgr* manager) {
  if (!manager) return;
  for (int i = 0; i < actions.count; ++i) {
    const defAction& a = actions[i];
    switch (a.kind) {
      case PlayTrack: manager->PlayTrack(a.name, a.count); break;
      case StopTrack: manager->StopTrack(a.name); break;
      case PlaySound: g_IFace.sound.PlaySound(a.name, 0, nullptr); break;
      case PlayMusic:
        // With music switched off the action is passed over and the following ones still run.
        if (!manager->IsNoMusic()) manager->PlayMusic(a.name, true, a.param);
        break;
      default: break;  // StopMusic is kept but stops nothing: the manager cannot stop music
    }
  }
}

void ktUIEvent::Invoke(ktUIWin* window) {
  if (window) Execute(window->owner);
}
