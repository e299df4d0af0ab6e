#include "core/ktIFace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/ktLock.h"
#include "core/ktMsgMgr.h"
#include "core/ktPack.h"
#include "core/ktSoundMgr.h"

ktFileOpenHook g_FileOpenHook = OpenFromDisk;
ktFileOpenHook g_FileOpenFallback = nullptr;
ktShutdownHook g_ReleaseRenderHook = nullptr;
ktShutdownHook g_ClearParticlesHook = nullptr;

ktIFace::ktIFace() {
  InitializeCriticalSection(&fileLock);
  InitializeCriticalSection(&packLock);
  srand(static_cast<unsigned>(time(nullptr)));
  g_FileOpenHook = OpenFromDisk;
  memset(&g_Input, 0, sizeof(g_Input));
}

ktIFace::~ktIFace() {
  // After the program's own Shutdown this finds nothing left to do.
  Shutdown();
  DeleteCriticalSection(&packLock);
  DeleteCriticalSection(&fileLock);
}

bool ktIFace::InitSound(ktSoundMgr* driver) {
  if (!driver || !driver->Init(app.window, 1, 2, 44100, 16)) {
    delete driver;  // not kept: the program runs without sound
    Log(kLogRed, "Init Sound Driver failed!");
    return false;
  }
  sound.SetDriver(driver);
  return true;
}

namespace {
// Runs a layer's shutdown step once and disarms it.
void RunOnce(ktShutdownHook* hook) {
  ktShutdownHook h = *hook;
  *hook = nullptr;
  if (h) h();
}
}  // namespace

void ktIFace::Shutdown() {
  // No message may reach a video being deleted.
  g_MsgMgr.hooks.Remove(VideoMsgHook);
  ReleasePacks();
  ReleaseVideos();
  // Sounds go before the device: a movie's stream may still be in the list.
  sound.Clear();
  RunOnce(&g_ReleaseRenderHook);
  {
    ktLock hold(&fileLock);
    path.Clear();
  }
  // Before the window goes: messages sent while it is destroyed reach no handler that draws.
  g_MsgMgr.Clear();
  if (app.window) app.Destroy();
  RunOnce(&g_ClearParticlesHook);
}

bool ktIFace::LoadPack(int resourceId, ktFileOpenHook fallbackHook) {
  g_FileOpenFallback = fallbackHook;
  if (resourceId == 0) return false;
  ktPack* pack = new ktPack;
  if (!pack->OpenResource(resourceId)) {
    delete pack;
    return false;
  }
  ktLock hold(&packLock);
  packs.Add(pack);
  g_FileOpenHook = OpenFromPacks;
  return true;
}

bool ktIFace::InitPath() {
  ktLock hold(&fileLock);
  path.AddCurrentDirectory();
  return true;
}

void ktIFace::ReleaseFiles() {
  ReleasePacks();
  ktLock hold(&fileLock);
  path.Clear();
}

void ktIFace::ReleasePacks() {
  ktLock hold(&packLock);
  g_FileOpenHook = OpenFromDisk;
  packs.DeleteAll();
}

ktFile* OpenFile(const char* name) { return name ? g_FileOpenHook(name, nullptr) : nullptr; }

ktFile* OpenFileFrom(const char* name, const char* packName) {
  return g_FileOpenHook(name, packName);
}

ktFile* OpenFromPacks(const char* name, const char* packName) {
  ktFile* file = new ktFile;
  {
    ktLock hold(&g_IFace.packLock);
    for (int i = 0; i < g_IFace.packs.count; ++i) {
      ktPack* pack = g_IFace.packs[i];
      // An empty pack name (a resource pack's) compares as "".
      if (packName && strcmp(packName, pack->fileName.text ? pack->fileName.text : "") != 0)
        continue;
      if (pack->Find(name, file)) return file;
    }
  }
  delete file;
  return OpenFromDisk(name, packName);
}

ktFile* OpenFromDisk(const char* name, const char* packName) {
  ktFile* file = new ktFile;
  bool found = false;
  if (name && strlen(name) < sizeof(file->path)) {
    char diskName[sizeof(file->path)];
    strcpy(diskName, name);
    for (char* p = diskName; *p; ++p)
      if (*p == '\\') *p = '/';
    ktLock hold(&g_IFace.fileLock);
    found = g_IFace.path.ResolveTo(diskName, file->path) != nullptr;
  }
  if (found && file->Open(file->path)) return file;
  delete file;
  if (g_FileOpenFallback) return g_FileOpenFallback(name, packName);
  Log(kLogRed, "File not Found:%s", name ? name : "");
  return nullptr;
}
