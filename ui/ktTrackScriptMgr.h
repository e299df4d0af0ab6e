// ktTrackScriptMgr: a UI manager's track groups, the loaded ones and the playing ones, and the
// reader of track files. Main thread only.
#pragma once

#include "core/ktCall.h"
#include "core/ktList.h"
#include "ui/ktTrackScriptGroup.h"

class ktReader;

class ktTrackScriptMgr {
 public:
  kt::List<ktTrackScriptGroup*> groups;   // owned, in load order
  kt::List<ktTrackScriptGroup*> playing;  // in start order
  ktCall<ktTrackScriptGroup*> FinishedCall;  // each group that stops by itself

  ktTrackScriptMgr() = default;
  ktTrackScriptMgr(const ktTrackScriptMgr&) = delete;
  ktTrackScriptMgr& operator=(const ktTrackScriptMgr&) = delete;
  virtual ~ktTrackScriptMgr() { Clear(); }

  // Deletes every group; nothing plays.
  virtual void Clear();
  // The first group named name (ignoring case); NULL and "TrackScriptGroup:%s not found!"
  // otherwise. An empty or NULL name matches nothing.
  virtual ktTrackScriptGroup* Find(const char* name);
  // Advances the playing groups; one that ends leaves the list (the others keep their order)
  // and is reported to FinishedCall. Returns whether any group still plays.
  virtual bool Update(float dt);
  // Starts the group and appends it to the playing list; it does not look whether the group
  // plays already (ktUIMgr::PlayTrackGroup does).
  virtual void Play(ktTrackScriptGroup* group, int loops);
  // Takes the named group out of the group list; it is the caller's from then on.
  virtual void Remove(const char* name);
  // Takes the named group out of both lists and deletes it.
  virtual void Delete(const char* name);
  // Clears its playing bit and takes it out of the playing list, keeping the others' order.
  virtual void StopGroup(ktTrackScriptGroup* group);
  virtual void Stop(const char* name);
};

// Appends a group to `groups` for every "TrackGroup" block of the file (other lines are
// skipped); false when the file is found nowhere.
bool LoadTrackScript(const char* fileName, kt::List<ktTrackScriptGroup*>* groups);
// Reads "TrackGroup" blocks from an open reader, as LoadTrackScript does.
void ReadTrackGroups(ktReader* reader, kt::List<ktTrackScriptGroup*>* groups);
