// The window-making commands that a UI script accepts both at top level and inside a window
// block ("Object", "Object[N]", "Clone"), shared by ktUIMgr::LoadScript and
// ktUIObject::ReadCommand. Each reads the rest of its line, makes the window(s), adds them to
// `parent` and loads the block that follows; failures log and leave the block to be read at
// the level where the command stood.
#pragma once

class ktReader;
class ktUIMgr;
class ktUIObject;
class ktUIWin;

// Most copies one "Object[N]" line makes: a larger count is refused like a count of 0, so a
// hostile script cannot ask for billions of windows.
const int kMaxObjectCopies = 4096;

// Window blocks nested deeper than this are not read (each level is a frame of recursion, and a
// hostile script could otherwise exhaust the stack): their lines go to the enclosing block.
const int kMaxBlockDepth = 200;
// Windows a tree may hold before script lines that add more are refused: a skin has dozens,
// and every window added lays out all its siblings again, so a hostile script with millions
// would never finish.
const int kMaxTreeWindows = 4096;

// A token that starts with "Object[" (any letter case).
bool IsObjectMultiplier(const char* token);
// "Object TYPE": the new window, added and loaded; NULL (after the registry's log line) when
// the type cannot be made.
ktUIWin* LoadObjectLine(ktUIMgr* manager, ktUIObject* parent, ktReader* reader);
// "Object[N] TYPE": the first window loaded from the block, then N - 1 clones, each moved on by
// the first one's clone offset and named "<name>[i]"; the first becomes "<name>[0]".
void LoadObjectCopies(ktUIMgr* manager, ktUIObject* parent, const char* token,
                      ktReader* reader);
// "Clone NAME": a clone of the window of that name under `searchFrom`, added to parent and
// loaded from the block.
void LoadCloneLine(ktUIObject* searchFrom, ktUIObject* parent, ktReader* reader);
// Truncates toward zero, saturating at the int range (NaN gives 0): what the writer prints.
int SaturateToInt(float v);
