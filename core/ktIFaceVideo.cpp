// The facade's whole-file videos: the music command's players and the hook that feeds them their
// window messages.
#include <cstring>

#include "core/ktIFace.h"
#include "core/ktLock.h"
#include "core/ktMsgMgr.h"

namespace {
const int kMaxPath = 260;
}  // namespace

bool ktIFace::PlayVideo(const char* file, bool loop, int slot) {
  if (!file || strlen(file) >= size_t(kMaxPath)) return false;
  char name[kMaxPath];
  strcpy(name, file);
  for (char* p = name; *p; ++p)
    if (*p == '\\') *p = '/';  // script names are written with Windows separators
  // Into a buffer of our own under the file lock: the search path's result buffer is shared
  // with every thread that opens files.
  char resolved[kMaxPath];
  {
    ktLock hold(&fileLock);
    if (!path.ResolveTo(name, resolved)) return false;
  }
  if (videos.count == 0) g_MsgMgr.hooks.AddUnique(VideoMsgHook);
  ktVideo* video;
  if (slot < 0 || slot >= videos.count) {
    video = new ktVideo;
    videos.Add(video);
  } else {
    video = videos[slot];
  }
  video->Release();
  video->Open(resolved);
  video->SetVolume(videoVolume);
  return video->Play(loop);
}

void ktIFace::SetVideoVolume(int volume) {
  videoVolume = volume;
  for (int i = 0; i < videos.count; ++i) videos[i]->SetVolume(volume);
}

void ktIFace::ReleaseVideos() {
  // The hook is there exactly while videos are; at exit the handler lists may be gone already.
  if (videos.count == 0) return;
  // No message may reach a video being deleted.
  g_MsgMgr.hooks.Remove(VideoMsgHook);
  for (int i = videos.count - 1; i >= 0; --i) delete videos[i];
  videos.SetSize(0);
}

void VideoMsgHook(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // By index with the count read anew: a video may rebuild its graph inside OnMessage.
  for (int i = 0; i < g_IFace.videos.count; ++i) g_IFace.videos[i]->OnMessage(msg, wParam, lParam);
}
