// ktUIEvent: one event script, an "OnClick", "OnDBClick", "OnMouseEnter" or "OnMouseLeave" block
// naming a window, with the actions it runs when that event happens to the window.
#pragma once

#include "core/KTSTR.h"
#include "core/ktList.h"

class ktReader;
class ktUIMgr;
class ktUIWin;

class ktUIEvent {
 public:
  enum { OnClick = 1, OnDBClick, OnMouseEnter, OnMouseLeave };
  enum { PlayTrack = 0, StopTrack, PlaySound, PlayMusic, StopMusic };

  struct defAction {
    int kind = 0;
    char name[260] = {};  // group, sound or music file; longer names are cut to 259 bytes
    int count = 0;        // loops of PlayTrack
    int param = 0;        // volume of PlayMusic (0 leaves the volume as it is)
  };

  int kind = 0;
  KTSTR target;  // window name, compared without regard to case
  kt::List<defAction> actions;

  ktUIEvent() = default;
  ktUIEvent(const ktUIEvent&) = delete;
  ktUIEvent& operator=(const ktUIEvent&) = delete;
  virtual ~ktUIEvent() = default;

  // Reads the actions up to "}" or the end of the file. Lines it does not know are skipped;
  // a missing number is left in g_ParseError for the script loader to report.
  virtual void Load(ktReader* reader);
  // Runs the actions in order through the manager (NULL runs nothing).
  virtual void Execute(ktUIMgr* manager);
  // Execute with the window's owner.
  virtual void Invoke(ktUIWin* window);
};
