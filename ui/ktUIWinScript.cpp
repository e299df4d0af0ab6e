// Reading windows from UI scripts and writing them back. The loader is not built yet: a window
// reads nothing (the block loop ends at once, every keyword is unknown) and writes nothing.
#include "core/ktReader.h"
#include "ui/ktUIWin.h"

char* ktUIObject::ReadCommand(ktReader* reader) { return nullptr; }

void ktUIObject::Save(FILE* file) {}

int ktUIWin::ParseCommand(char* token) { return 0; }

void ktUIWin::LoadParam(char* name, ktReader* reader) {}

void ktUIWin::Load(ktReader* reader) {}

void ktUIWin::SaveProperties(FILE* file) {}
