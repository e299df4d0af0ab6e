// ktTrackScriptGroup: a named group of animation tracks played together.
#pragma once

#include "core/ktList.h"
#include "ui/ktTrackScript.h"

class ktTrackScriptGroup {
 public:
  kt::List<ktTrackScript*> tracks;  // owned

  ktTrackScriptGroup() = default;
  ktTrackScriptGroup(const ktTrackScriptGroup&) = delete;
  ktTrackScriptGroup& operator=(const ktTrackScriptGroup&) = delete;
  virtual ~ktTrackScriptGroup() { tracks.DeleteAll(); }
};
