// The engine facade: opening data files by name (mounted packs first, then the disk search
// path) and the log channel to the external log window.
//
// The facade object also owns the main window and the whole-file videos (ktIFaceVideo.cpp); its
// render device, sound and fonts belong to the start-up work.
#pragma once

#include <cstdint>

#include "core/ktApp.h"
#include "core/ktFile.h"
#include "core/ktPath.h"
#include "core/ktVideo.h"
#include "core/ktSound.h"
#include "platform/win32/threads.h"

class ktPack;

typedef ktFile* (*ktFileOpenHook)(const char* name, const char* packName);
typedef void (*ktLogHook)(const void* record);

// Opens names: OpenFromDisk until a pack is mounted, then OpenFromPacks. Constant-initialised,
// so it holds before any constructor runs.
extern ktFileOpenHook g_FileOpenHook;
// Consulted when a file is found nowhere (set by LoadPack); NULL in this program.
extern ktFileOpenHook g_FileOpenFallback;
// Called with every log record after it is sent; NULL unless a tool or a test sets it.
extern ktLogHook g_LogHook;

// Log record: u32 colour (0x00BBGGRR), then the text (at most kLogMaxText characters) and its
// zero. Sent as one WM_COPYDATA of text length + 5 bytes.
const int kLogMaxText = 4090;
const uint32_t kLogRed = 255;
const uint32_t kLogGreen = 0xFF00;

class ktIFace {
 public:
  CRITICAL_SECTION fileLock;  // the search path's shared result buffer
  CRITICAL_SECTION packLock;  // reading an entry out of a pack
  ktApp app;                  // the main window
  ktPath path;
  kt::List<ktPack*> packs;  // mounted, in mount order, owned
  kt::List<ktVideo*> videos;  // whole-file players by slot, owned
  int32_t videoVolume = 100;  // 0..100, handed to every video
  ktSound sound;            // the sound facade; silent until a driver is set

  ktIFace();
  ktIFace(const ktIFace&) = delete;
  ktIFace& operator=(const ktIFace&) = delete;
  virtual ~ktIFace();

  // Mounts the executable's RCDATA resource `resourceId` as a pack; on success files open from
  // the packs first. False (nothing logged, hook unchanged) for id 0 or a resource that is
  // missing or not a valid pack.
  bool LoadPack(int resourceId, ktFileOpenHook fallbackHook);
  // The working folder and every folder below it become the search path.
  bool InitPath();
  // Unmounts every pack and clears the search path; the hook goes back to the disk.
  void ReleaseFiles();

  // Plays a disk file (found through the search path, never in a pack) whole in video `slot`
  // (a slot outside the list appends a video), at the video volume; true when it runs. An
  // unresolvable name: false, and no video or hook is added. The first video adds VideoMsgHook.
  bool PlayVideo(const char* file, bool loop, int slot);
  // Every video's volume, and that of videos opened later (0..100).
  void SetVideoVolume(int volume);
  // Removes VideoMsgHook, then deletes the videos last to first and empties the list.
  void ReleaseVideos();
};

// The one facade (core/globals.cpp).
extern ktIFace g_IFace;

// A message hook: every message goes to each video's OnMessage.
void VideoMsgHook(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

// NULL for a NULL name, else g_FileOpenHook(name, NULL). The caller deletes the file.
ktFile* OpenFile(const char* name);
ktFile* OpenFileFrom(const char* name, const char* packName);
// The packs (only the one named packName when given) by base name, then OpenFromDisk.
ktFile* OpenFromPacks(const char* name, const char* packName);
// The search path ("\\" taken as "/"); a miss logs "File not Found:%s" unless the fallback
// hook takes over.
ktFile* OpenFromDisk(const char* name, const char* packName);

// Formats and sends a record to the log window and g_LogHook. With neither present nothing is
// formatted. Safe from any thread; the record lives on the caller's stack.
void Log(uint32_t colour, const char* format, ...) __attribute__((format(printf, 2, 3)));
// FindWindowA by class, else by title windowName; sends {dwData, size, data} as WM_COPYDATA
// when found.
void SendCopyData(const char* windowName, uintptr_t dwData, const void* data, uint32_t size);
