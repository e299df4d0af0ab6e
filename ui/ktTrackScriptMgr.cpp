/*
 * Keeps the loaded track groups and advances those that play. LoadTrackScript and ReadTrackGroups
 * fill a list of groups, Play starts one and appends it to playing, and Update drops it and
 * reports it once its tracks have ended. groups owns the objects and playing borrows them, so a
 * group has to leave playing before it is deleted.
 */
#include "ui/ktTrackScriptMgr.h"

#include "core/ktLog.h"
#include "core/ktReader.h"
#include "core/ktStrUtil.h"
#include "ui/ktScriptArgs.h"

namespace {
// Removes entry i keeping the order of the others.
void RemoveAt(kt::List<ktTrackScriptGroup*>& list, int i) {
  for (--list.count; i < list.count; ++i) list[i] = list[i + 1];
}
}  // namespace

void ktTrackScriptMgr::Clear() {
  playing.SetSize(0);
  groups.DeleteAll();
}

ktTrackScriptGroup* ktTrackScriptMgr::Find(const char* name) {
  if (name && *name)
    for (int i = 0; i < groups.count; ++i)
      if (groups[i]->name.text && !ktStrICmp(groups[i]->name.text, name)) return groups[i];
  Log(kLogRed, "TrackScriptGroup:%s not found!", name ? name : "");
  return nullptr;
}

bool ktTrackScriptMgr::Update(float dt) {
  for (int i = playing.count - 1; i >= 0; --i) {
    ktTrackScriptGroup* g = playing[i];
    if (g->Update(dt)) continue;
    // Removed before the call, so a handler that plays g again appends a fresh entry; the walk
    // goes down and leaves that entry to the next Update.
    RemoveAt(playing, i);
    FinishedCall.Invoke(g);
  }
  return playing.count > 0;
}

void ktTrackScriptMgr::Play(ktTrackScriptGroup* group, int loops) {
  if (!group) return;
  group->Play(loops);
  playing.Add(group);
}

void ktTrackScriptMgr::Remove(const char* name) {
  if (ktTrackScriptGroup* g = Find(name)) groups.Remove(g);
}

void ktTrackScriptMgr::Delete(const char* name) {
  ktTrackScriptGroup* g = Find(name);
  if (!g) return;
  // Play does not check for duplicates, so the loop below takes out all entries of the group
  // before the delete.
  groups.Remove(g);
  while (playing.Find(g) >= 0) playing.Remove(g);
  delete g;
}

void ktTrackScriptMgr::StopGroup(ktTrackScriptGroup* group) {
  if (!group) return;
  group->flags &= ~ktTrackScriptGroup::kPlaying;
  playing.Remove(group);
}

void ktTrackScriptMgr::Stop(const char* name) { StopGroup(Find(name)); }

void ReadTrackGroups(ktReader* reader, kt::List<ktTrackScriptGroup*>* groups) {
  while (char* t = reader->NextLine()) {
    if (!ktStrICmp(t, "TrackGroup")) {
      ktTrackScriptGroup* g = new ktTrackScriptGroup;
      groups->Add(g);
      g->Load(reader);
    }
    ReportParseError(reader);
  }
}

bool LoadTrackScript(const char* fileName, kt::List<ktTrackScriptGroup*>* groups) {
  ktReader reader;
  if (!fileName || !groups || !reader.Open(fileName, nullptr)) return false;
  ReadTrackGroups(&reader, groups);
  return true;
}
