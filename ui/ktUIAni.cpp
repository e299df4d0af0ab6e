/*
 * Plays a list of images as an animation and keeps the hotspot of the current frame on the
 * widget's position. Script lines and AddFrame fill the list; Update turns the running time into a
 * frame index, SetFrame copies that frame's handle and texture rectangle, and Relayout derives the
 * window rectangle from its size and offsets.
 */
#include "ui/ktUIAni.h"

#include <cmath>
#include <cstring>

#include "core/ktReader.h"
#include "core/ktStrUtil.h"
#include "ui/ktScriptArgs.h"
#include "ui/ktUIPanel.h"

ktUIWin* CreateUIAni(ktUIMgr* owner) { return new ktUIAni(owner); }

int ktUIAni::ParseCommand(char* token) {
  static const defKeyword kKeywords[] = {{"ImageList", 1}, {"Speed", 2}, {"Pos", 3}};
  switch (FindKeyword(token, kKeywords)) {
    case 1: {
      const std::string file = NextName();
      const int w = NextInt();
      const int h = NextInt();
      const float hx = NextFloat();
      // C++ leaves the order of argument evaluation open, so hx is read beforehand and one read
      // remains in the call.
      AddFrame(file.c_str(), w, h, hx, NextFloat());
      return 1;
    }
    case 2:
      speed = NextFloat();
      return 2;
    case 3: {
      const float x = NextFloat();
      SetPos(x, NextFloat());
      return 3;
    }
    default:
      return ktUIImage::ParseCommand(token);
  }
}

void ktUIAni::AddFrame(const char* file, int w, int h, float hotX, float hotY) {
  defImage f;
  f.file = file ? file : "";
  f.width = w, f.height = h;
  f.hotX = hotX, f.hotY = hotY;
  f.offsetX = w * hotX, f.offsetY = h * hotY;
  f.handle = UILoadImage(owner, f.file.c_str(), f.uv, nullptr);
  frames.Add(f);
}

void ktUIAni::CopyFrom(const ktUIWin& src) {
  ktUIImage::CopyFrom(src);
  const ktUIAni* a = dynamic_cast<const ktUIAni*>(&src);
  if (!a || a == this) return;
  speed = a->speed;
  frames = a->frames;
}

void ktUIAni::Update(float dt) {
  const int n = frames.count;
  if (n == 0) return;  // nothing to show: the handle stays and time does not run
  time += speed * dt;
  // A speed that is not a number, or an overflow, restarts; running backwards wraps up by whole
  // frame counts, so the frame index is always one of the list.
  if (!std::isfinite(time)) time = 0;
  // With 4 frames, -5.5 gives -1.5 + 4 = 2.5, frame 2. An exact -4 gives 4, which the next line
  // turns into 0.
  if (time < 0) time = std::fmod(time, static_cast<float>(n)) + n;
  if (time >= n) time = 0;  // the overshoot is dropped
  const int f = static_cast<int>(time);
  // A zero handle forces the first frame in, since frame starts at 0 and would look unchanged.
  if (f != frame || imageHandle == 0) SetFrame(f);
}

void ktUIAni::SetFrame(int i) {
  const int n = frames.count;
  if (n == 0) return;
  i %= n;
  if (i < 0) i += n;
  frame = i;
  imageHandle = frames[i].handle;
  for (int k = 0; k < 4; ++k) uv[k] = frames[i].uv[k];
  Relayout();
}

void ktUIAni::Relayout() {
  // After CopyFrom the index can lie outside the new list; this step is then skipped.
  if (frame >= 0 && frame < frames.count) {
    const defImage& f = frames[frame];
    width = static_cast<float>(f.width), height = static_cast<float>(f.height);
    anchor[0] = f.hotX, anchor[1] = f.hotY;
    rect.left = pos[0] - f.offsetX;
    rect.top = pos[1] - f.offsetY;
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
  }
  ktUIWin::Relayout();
}

void ktUIAni::SetPos(float x, float y) {
  pos[0] = x, pos[1] = y;
  Relayout();
}
