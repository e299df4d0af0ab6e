// Loading UI scripts into a manager and saving its tree. The loader is not built yet: LoadScript
// reads nothing and reports failure, Save writes nothing.
#include "core/ktReader.h"
#include "ui/ktUIMgr.h"

bool ktUIMgr::LoadScript(ktReader* reader) { return false; }

void ktUIMgr::Save(FILE* file) {}
