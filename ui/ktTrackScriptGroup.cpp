/*
 * Loads a group of tracks, which it owns, and runs them together; active borrows pointers from
 * tracks and shrinks as tracks end.
 */
#include "ui/ktTrackScriptGroup.h"

#include "core/ktReader.h"
#include "core/ktStrUtil.h"
#include "ui/ktScriptArgs.h"

void ktTrackScriptGroup::Load(ktReader* reader) {
  while (char* t = NextBlockLine(reader)) {
    if (!ktStrICmp(t, "Name")) {
      name = NextName();
    } else if (!ktStrICmp(t, "Track")) {
      const char* window = NextName();
      ktTrackScript* track = new ktTrackScript;
      track->name = window;
      track->object = window;
      tracks.Add(track);
      ReportParseError(reader);  // the Track line itself, before the body's lines
      track->Load(reader);
    }
    ReportParseError(reader);
  }
}

void ktTrackScriptGroup::Clear() {
  tracks.DeleteAll();
  active.SetSize(0);
}

void ktTrackScriptGroup::Play(int loops) {
  flags |= kPlaying;
  active.SetSize(0);
  // Play counts runs, Start counts restarts: 3 becomes 2, 0 and 1 both give 0, and a negative
  // count passes unchanged.
  int n = loops >= 1 ? loops - 1 : loops;
  for (int i = 0; i < tracks.count; ++i) {
    tracks[i]->Start(n);
    active.Add(tracks[i]);
  }
}

bool ktTrackScriptGroup::Update(float dt) {
  // Walking down lets the last entry, already updated, fill the gap of a track that has ended.
  for (int i = active.count - 1; i >= 0; --i)
    if (!active[i]->Update(dt)) active[i] = active[--active.count];
  if (active.count)
    flags |= kPlaying;
  else
    flags &= ~kPlaying;
  return active.count > 0;
}

void ktTrackScriptGroup::SetLoops(int n) {
  for (int i = 0; i < active.count; ++i) active[i]->loops = n;
}
