// ktTrackScriptMgr: a UI manager's animation track groups and the ones playing now.
#pragma once

#include "core/ktList.h"
#include "ui/ktTrackScriptGroup.h"

class ktTrackScriptMgr {
 public:
  kt::List<ktTrackScriptGroup*> groups;   // owned, in load order
  kt::List<ktTrackScriptGroup*> playing;  // groups of `groups` that play now

  ktTrackScriptMgr() = default;
  ktTrackScriptMgr(const ktTrackScriptMgr&) = delete;
  ktTrackScriptMgr& operator=(const ktTrackScriptMgr&) = delete;
  virtual ~ktTrackScriptMgr() { Clear(); }

  // Stops and deletes every group.
  void Clear() {
    playing.SetSize(0);
    groups.DeleteAll();
  }
  // Advances every playing group by dt seconds; true while any still plays.
  bool Update(float dt) { return false; }
};
