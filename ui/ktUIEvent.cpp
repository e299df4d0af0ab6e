#include "ui/ktUIEvent.h"

#include "core/ktIFace.h"
#include "core/ktReader.h"
#include "core/ktText.h"
#include "ui/ktScriptArgs.h"
#include "ui/ktUIMgr.h"

namespace {
struct defKeyword {
  const char* word;
  int kind;
};
const defKeyword kActions[] = {
    {"PlayTrack", ktUIEvent::PlayTrack}, {"StopTrack", ktUIEvent::StopTrack},
    {"PlaySound", ktUIEvent::PlaySound}, {"PlayMusic", ktUIEvent::PlayMusic},
    {"StopMusic", ktUIEvent::StopMusic},
};
}  // namespace

void ktUIEvent::Load(ktReader* reader) {
  while (char* t = reader->NextLine()) {
    if (!ktStrICmp(t, "}")) break;
    const defKeyword* k = nullptr;
    for (const defKeyword& a : kActions)
      if (!ktStrICmp(t, a.word)) k = &a;
    if (!k) continue;
    defAction a;
    a.kind = k->kind;
    CopyName(a.name, NextName());
    if (a.kind == PlayTrack) {
      a.count = NextInt();
    } else if (a.kind == PlayMusic) {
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
        if (!manager->IsNoMusic()) manager->PlayMusic(a.name, true, a.param);
        break;
      default: break;  // StopMusic is kept but stops nothing: the manager cannot stop music
    }
  }
}

void ktUIEvent::Invoke(ktUIWin* window) {
  if (window) Execute(window->owner);
}
