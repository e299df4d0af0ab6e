// The manager's animation tracks: advancing the playing groups and applying their changes.
#include "ui/ktUIMgr.h"

void ktUIMgr::ApplyTracks(float dt) { tracks.Update(dt); }
