// The engine facade: opening data files by name (mounted packs first, then the disk search
// path); the start-up of the window, the render device, the sound driver and the fonts;
// screen-space drawing and formatted text; the whole-file videos (ktIFaceVideo.cpp); and the
// shutdown of everything in a fixed order. The log channel is below it, in core/ktLog.h.
//
// The facade lives in core, below the render layer. Its operations that need the render device
// (Create, InitRender, InitFont, CreateFont, Begin2D, DrawTextf, DrawTextXY) are declared here
// and defined in render/ktIFaceRender.cpp: whoever calls them links the render library. Shutdown
// stays here (it also runs from the destructor at exit) and reaches the layers above through the
// hooks below, which those layers arm when they install themselves.
#pragma once

#include <cstdint>

#include "core/ktApp.h"
#include "core/ktFile.h"
#include "core/ktLog.h"  // every facade user may log
#include "core/ktPath.h"
#include "core/ktVideo.h"
#include "core/ktSound.h"
#include "platform/win32/threads.h"

class ktPack;
class ktRDevBase;
class ktSoundMgr;

typedef ktFile* (*ktFileOpenHook)(const char* name, const char* packName);

// Opens names: OpenFromDisk until a pack is mounted, then OpenFromPacks. Constant-initialised,
// so it holds before any constructor runs.
extern ktFileOpenHook g_FileOpenHook;
// Consulted when a file is found nowhere (set by LoadPack); NULL in this program.
extern ktFileOpenHook g_FileOpenFallback;

// A step of Shutdown that belongs to a layer above core. Each hook is NULL until that layer arms
// it, and is disarmed once it has run, so a second Shutdown (and the one at exit, when the
// layer's objects may already be destroyed) finds nothing to do.
typedef void (*ktShutdownHook)();
// Releases and deletes the current render device, which becomes NULL. Armed by InitRender.
extern ktShutdownHook g_ReleaseRenderHook;
// Empties the particle system's force and emitter registers. Armed by the particle layer.
extern ktShutdownHook g_ClearParticlesHook;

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

  // --- Start-up (render/ktIFaceRender.cpp, but InitSound) ---
  // Writes depth bits (only when 16) and stencil bits into g_RDevice's configuration, then
  // creates the main window with all seven values; false (after a message box) on failure.
  bool Create(const char* title, int width, int height, int bpp, bool fullscreen, int depthBits,
              int stencilBits);
  // The device becomes g_RDevice's current device at once, whatever its Init says (a device
  // that was current before is released and deleted first). Init on the main window false (or
  // no device): "Init Render Driver failed!", false. True: the device's font of the Big5 face
  // 新細明體 at 12 pixels becomes font 0 when one can be made; true.
  bool InitRender(ktRDevBase* device);
  // Init (main window, level 1, 2 channels, 44100 Hz, 16 bits); the driver is kept by the sound
  // facade on success. On failure (or no driver) it is deleted and "Init Sound Driver failed!"
  // is logged; the program goes on without sound.
  bool InitSound(ktSoundMgr* driver);
  // A ".fon" font through the file-open hook (from packName when given) added to the current
  // device; its index, or -1 with "Init Font %s failed!" and the device's fonts untouched.
  int InitFont(const char* name, const char* packName);
  // The current device's font of face at size; its index, or -1 when it makes none.
  int CreateFont(const char* face, int size, int flags);

  // --- Drawing (render/ktIFaceRender.cpp); nothing without a current device ---
  // Screen space over the client area (SetOrtho2D (width - 1, height - 1, 0, 1), at least one
  // unit each way), no depth test, blending by source alpha, no lighting, no culling.
  void Begin2D();
  // The double-byte advance of the current device's font (where the input method's window goes
  // after a character); 16 without a device or such a font.
  int GetCharHeight(int font);
  // Formats into g_TextBuffer (at most 4095 characters) and draws it with font 0 at pos, each
  // coordinate truncated toward zero. Tinted by the device's current quad colour.
  void DrawTextf(const float pos[2], const char* format, ...) __attribute__((format(printf, 3, 4)));
  void DrawTextXY(int x, int y, const char* format, ...) __attribute__((format(printf, 4, 5)));

  // In this order: the video hook removed; packs and videos deleted; sounds and the sound
  // driver deleted; the render device released and deleted; the search path cleared; every
  // handler list emptied; the main window destroyed if it still exists; the particle registers
  // emptied. Harmless to call again: every step then finds nothing to do.
  void Shutdown();

  // Mounts the executable's RCDATA resource `resourceId` as a pack; on success files open from
  // the packs first. False (nothing logged, hook unchanged) for id 0 or a resource that is
  // missing or not a valid pack.
  bool LoadPack(int resourceId, ktFileOpenHook fallbackHook);
  // The working folder and every folder below it become the search path.
  bool InitPath();
  // Unmounts every pack (the hook goes back to the disk) and clears the search path.
  void ReleaseFiles();
  // Unmounts every pack, last to first; the hook goes back to the disk.
  void ReleasePacks();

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

