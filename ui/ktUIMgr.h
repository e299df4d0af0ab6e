// ktUIMgr: owns one window tree and what the tree shares: the hint window, focus, hover, capture
// and popup, the skin's materials and textures, the animation tracks and event scripts, the
// defaults new windows take, and the 3D view in which windows place particle systems. It turns
// window messages into window events and deletes closed windows at a safe moment.
//
// Every live manager is in g_UIMgrs. The first one adds the Broadcast hook to g_MsgMgr and sets
// the 100 ms UI timer (kUITimerId) on the application window; the last one removes both.
// Managers are main-thread only. Nothing may clear or delete a manager from inside its own
// dispatch; a handler may create or delete other managers.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/KTSTR.h"
#include "core/ktList.h"
#include "core/ktMath.h"
#include "platform/win32/messages.h"
#include "platform/win32/threads.h"
#include "render/ktShaderMgr.h"
#include "ui/ktTrackScriptMgr.h"
#include "ui/ktUICall.h"
#include "ui/ktUIEventMgr.h"
#include "ui/ktUIWin.h"

class ktReader;
class ktShader;
class ktUIPanel;
class ktUIWatch;

// The UI timer's id: WM_TIMER with this wParam reaches every window every 100 ms.
const UINT_PTR kUITimerId = 0xFBAB0001;
const UINT kUITimerPeriod = 100;

class ktUIMgr {
 public:
  enum : uint8_t {
    kDispatching = 0x01,  // inside OnMessage: nested messages are dropped
    kNoMusic = 0x02,      // event scripts play no music (SetNoMusic)
    kPopupOpened = 0x04,  // the release of the click that opened the popup is ignored
  };

  ktUIPanel* hintWin = nullptr;  // "<HINT>", a child of root
  ktUIWin* popup = nullptr;
  ktUIWin* focus = nullptr;
  ktUIWin* hover = nullptr;
  ktUIWin* capture = nullptr;  // when set, messages and searches go to its subtree only
  ktUIWin* root = nullptr;     // owned
  ktShaderMgr shaders;  // the skin's materials and, in it, the texture cache of its images
  kt::List<KTSTR> shaderFiles;  // top-level "Shader" lines, for saving
  uint8_t flags = 0;
  kt::List<ktUIObject*> closeQueue;  // closed after the current message, then deleted
  uint16_t defaultBorderWidth = 1;
  float defaultTextSpace[2] = {0, 0};
  ktTrackScriptMgr tracks;
  ktUIEventMgr events;
  ktUILineCall CreateCall;  // (window, script line index) for every window a script makes
  // (window), each before the window's own delegate of the same event.
  ktUICall HoverCall, ClickCall, DBClickCall, MouseEnterCall, MouseLeaveCall;
  ktUICall MusicCall;  // (root) in place of the built-in music playback
  const char* musicName = nullptr;  // the request MusicCall's handler reads
  uint8_t musicLoop = 0;
  KTMATRIX projection, view, viewInverse;
  float fov = 0.7853982f;
  float halfTan;
  float aspect;  // the screen's, at construction

  // Needs g_IFace.app's client size; sets the timer when it is the first manager (no effect
  // without a window).
  ktUIMgr();
  ktUIMgr(const ktUIMgr&) = delete;
  ktUIMgr& operator=(const ktUIMgr&) = delete;
  // Clear, then leaves g_UIMgrs; the last manager removes the hook and kills the timer.
  virtual ~ktUIMgr();

  // The g_MsgMgr hook: every manager's OnMessage, in creation order, under g_UIMgrLock. A
  // manager deleted by an earlier handler is skipped; one created by a handler starts with the
  // next message.
  static void Broadcast(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

  // Makes root (Client, border 0, "Root") and the hint window when they are missing.
  virtual void Init();
  // Root's update under the manager's view, the materials, then the playing tracks.
  virtual void Update(float dt);
  // Script loading and saving.
  virtual bool LoadScript(ktReader* reader);
  virtual void Save(FILE* file);
  // Closes and deletes the tree and empties the materials and tracks; event scripts, defaults
  // and delegates stay.
  virtual void Clear();
  // The dispatch: the target subtree, then hover, focus, popups, the event scripts, and last the
  // windows closed meanwhile.
  virtual void OnMessage(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
  // Called by every window's destructor and by CloseWindow: every pointer the manager, the
  // tree's popups and openers, the close queue and the tracks hold to window goes.
  virtual void ForgetWindow(ktUIObject* window);
  // Called by every window's destructor after ForgetWindow: the watches on window report it
  // gone.
  void ForgetWatches(ktUIObject* window);
  // Queued; OnClose and deletion come at the end of the current (or next) dispatch.
  virtual void CloseWindow(ktUIWin* window);
  // Root's Draw, then clip planes off.
  virtual void Draw();
  // The old focus's KillFocusCall when it changes, then focus := window. NULL takes the focus
  // away.
  virtual void SetFocus(ktUIWin* window);
  virtual ktUIWin* FindByName(const char* name);
  // Hides the current popup; window (when not NULL) is placed at (x, y), shown, raised, and its
  // PopupCall runs with its opener.
  virtual void ShowPopup(ktUIWin* window, float x, float y);
  virtual void SetCapture(ktUIWin* window) { capture = window; }
  // The point of the plane z = 0 seen at screen point (x, y).
  virtual void ScreenToWorld(float x, float y, float out[3]);
  virtual void AddWindow(ktUIWin* window);
  virtual void ScalePos(float sx, float sy);
  virtual void ScaleSize(float sx, float sy);
  virtual void Scale(float sx, float sy);
  // Advances the playing track groups and applies their changes to the windows: position and
  // size, hide or show, image, alpha, flips, rotation, scale, colour.
  virtual void ApplyTracks(float dt);

  // Images and textures (ui/ktUIMgrResources.cpp), all through the shader manager's texture
  // cache with texture flags 8; handles are 0 on failure. An image or texture named like a
  // material also gives that material (when material is not NULL), made ready for the UI.
  // The image packed into an atlas page; uv receives its rectangle ((0, 0, 1, 1) with a
  // material).
  virtual int LoadImage(const char* name, float uv[4], ktShader** material);
  // The file as a texture of its own.
  virtual int LoadTexture(const char* name, ktShader** material);
  // A white-on-transparent w x h image from mask bytes (non-zero is white), packed under name
  // unless the name is packed already.
  virtual int CreateMaskImage(const char* name, float uv[4], const uint8_t* mask, int w, int h);
  // Later LoadTexture calls of name return handle.
  virtual void AddTexture(const char* name, int handle);
  // Script commands on the same cache and the shader manager: "Shader", "PackImageSize",
  // "LoadPackImage", and the deferred atlas uploads around a whole script.
  void LoadShaderScript(const char* file);
  void SetAtlasSize(int size);
  void LoadPackImage(const char* file);
  void BeginResourceBatch();
  void EndResourceBatch();

  // Track groups (ui/ktUIMgrTracks.cpp). A group takes its windows' current values when it
  // starts playing; a track whose window is missing then keeps its old target.
  // Binds the tracks whose window exists now, then keeps the group.
  virtual void AddTrackGroup(ktTrackScriptGroup* group);
  // Every "TrackGroup" block of the file; false when the file is found nowhere.
  virtual bool LoadTrack(const char* file);
  virtual void BindTrackTargets(ktTrackScriptGroup* group);
  virtual void RebindAllTracks();
  // A group already playing only takes the new loop count.
  virtual void PlayTrackGroup(ktTrackScriptGroup* group, int loops);
  virtual void PlayTrack(const char* name, int loops);
  virtual void StopTrackGroup(ktTrackScriptGroup* group);
  // The playing group of that name started last stops (the last playing one takes its place).
  virtual void StopTrack(const char* name);
  virtual ktTrackScriptGroup* FindTrack(const char* name);
  virtual void DeleteTrack(const char* name);
  // MusicCall (root) with the request set for the call, else the facade's first video slot;
  // then the volume, unless it is 0.
  virtual void PlayMusic(const char* file, bool loop, int volume);
  // Event scripts skip their PlayMusic actions while this is set.
  void SetNoMusic(bool on) { flags = on ? flags | kNoMusic : flags & ~kNoMusic; }
  bool IsNoMusic() const { return flags & kNoMusic; }
  // The crop tool's block; until the tool exists its lines are read up to "}" and dropped.
  virtual void CropImage(ktReader* reader);

  // The widget of that registered type, owned by this manager; NULL with a log line when the
  // type is unknown.
  ktUIWin* CreateObject(const char* type);

  // For the application.
  ktUIWin* GetRoot() const { return root; }
  ktUIWin* GetHover() const { return hover; }
  ktUIWin* GetFocus() const { return focus; }
  ktUIWin* GetPopup() const { return popup; }
  ktUIPanel* GetHintWindow() const { return hintWin; }
  ktShaderMgr* GetShaderMgr() { return &shaders; }
  ktTexture* GetTextures() { return &shaders.texture; }

  ktUIWatch* watches = nullptr;  // innermost first; see ktUIWatch

 private:
  // The old focus's KillFocusCall (when it is another window), then focus := window, or NULL
  // when the handler deleted window.
  void MoveFocus(ktUIWin* window);
  void MouseMove(ktUIWin* target, float x, float y);
  void ButtonDown(ktUIWin* target, float x, float y);
  void CloseQueued();
  void ShowHint(float x, float y);
  uint32_t serial_;  // tells a manager from a later one at the same address
};

// The live managers, in creation order, and their lock (recursive; constant-initialised, so it
// holds before any constructor runs). ui/globals.cpp: the lock, g_UIRegister, then the list.
extern CRITICAL_SECTION g_UIMgrLock;
extern kt::List<ktUIMgr*> g_UIMgrs;

// Loads the UI script file (through the file-open hook: the packs, then disk) into manager.
// False, with a log line, when the file is found nowhere; a script with errors still loads.
bool LoadUI(const char* file, ktUIMgr* manager);
