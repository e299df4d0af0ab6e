// ktTrackScript: one animation track of a group, moving one window (its target).
#pragma once

class ktUIWin;

class ktTrackScript {
 public:
  ktUIWin* target = nullptr;  // not owned; cleared when the window is deleted

  ktTrackScript() = default;
  ktTrackScript(const ktTrackScript&) = delete;
  ktTrackScript& operator=(const ktTrackScript&) = delete;
  virtual ~ktTrackScript() = default;
};
