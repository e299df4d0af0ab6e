// ktUIAni: an image that shows a list of frames in turn at a given speed (frames per second),
// each frame placed so that its hotspot lies at the widget's position. Script type "Ani"; it
// reports and saves itself as an "Image" (frames, speed and position are not written).
#pragma once

#include <string>

#include "core/ktList.h"
#include "ui/ktUIImage.h"

class ktUIAni : public ktUIImage {
 public:
  struct defImage {
    std::string file;
    int width = 0, height = 0;
    float hotX = 0, hotY = 0;       // fractions of width and height
    float offsetX = 0, offsetY = 0;  // pixels: width x hotX, height x hotY
    uint32_t handle = 0;
    float uv[4] = {0, 0, 1, 1};
  };

  kt::List<defImage> frames;
  float pos[2] = {0, 0};
  float speed = 0;  // still until a "Speed" line
  float time = 0;   // in frames
  int frame = 0;

  explicit ktUIAni(ktUIMgr* owner) : ktUIImage(owner) {}

  int ParseCommand(char* token) override;
  ktUIWin* Clone() override { return CloneAs(this); }
  // Advances the time and shows the frame it falls on; the window's own update (particles,
  // children) does not run.
  void Update(float dt) override;
  void Relayout() override;
  void SetPos(float x, float y) override;
  void SetTop(float y) override { SetPos(pos[0], y); }
  void SetLeft(float x) override { SetPos(x, pos[1]); }
  void CopyFrom(const ktUIWin& src) override;
  // Frame i taken modulo the frame count (negative ones too); nothing without frames.
  virtual void SetFrame(int i);
  virtual void AddFrame(const char* file, int w, int h, float hotX, float hotY);
};

ktUIWin* CreateUIAni(ktUIMgr* owner);
