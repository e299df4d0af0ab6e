// The player's skin as it should show at 640 x 480: where each image lies, and a comparison of a
// screen with the images through the 2D set-up's pixel model (a rect [x0, x1) covers pixel i when
// x0 <= i (W - 1) / W < x1). Shared by the device test and the end-to-end test.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "render/ktImage.h"

namespace skinmodel {

const int kW = 640, kH = 480;

// Where each image of the skin lies in window coordinates, in drawing order. An entry without
// an image stands for something drawn over what is beneath (text), which is not compared.
struct Placement {
  const char* image;
  float x0, y0, x1, y1;
};
const Placement kPlacements[] = {
    {"TitleRight", 580, 0, 640, 22},   {"Min", 586, 4, 602, 19},
    {"Max", 604, 4, 620, 19},          {"Exit", 622, 4, 637, 19},
    {"BtmLeft", 0, 456, 106, 480},     {"PgUp", 3, 457, 23, 479},
    {"Pause", 23, 457, 43, 479},       {"Play", 43, 457, 63, 479},
    {"Stop", 63, 457, 83, 479},        {"PgDn", 83, 457, 103, 479},
    {"BtmRight", 610, 456, 640, 480},  {"Snd", 614, 460, 637, 476},
    {"BtmLeft02", 0, 417, 140, 456},   {nullptr, 45, 421, 125, 437},
    {"BtmRight02", 576, 417, 640, 456}, {"Visual01", 586, 431, 606, 441},
    {"Visual02", 610, 431, 630, 441},  {"LeftPanel", 0, 22, 5, 417},
    {"RightPanel", 635, 22, 640, 417}, {"Back", 5, 22, 635, 417},
};
const size_t kPlacementCount = sizeof kPlacements / sizeof kPlacements[0];

struct Rgb {
  int r, g, b;
};

struct Result {
  int compared = 0;
  int wrong = 0;
  std::string first;            // the first differing pixel, in words
  std::vector<bool> differing;  // kW * kH
};

// Compares `screen` (pixel (x, y) as r, g, b) with `images` (one per placement, loaded where the
// placement names an image). Placements for which `skip` holds are not compared. Back (the one
// RGB image) is point sampled, or with `linearBack` bilinearly filtered: its pixel then lies
// between the four texels around the sample point.
inline Result Compare(const std::function<Rgb(int, int)>& screen, const std::vector<ktImage>& images,
                      const std::function<bool(const Placement&)>& skip, bool linearBack) {
  Result r;
  r.differing.assign(size_t(kW) * kH, false);
  for (int j = 0; j < kH; ++j)
    for (int i = 0; i < kW; ++i) {
      // The world point pixel (i, j) shows, and the placement drawn last there.
      const double wx = double(i) * (kW - 1) / kW, wy = double(j) * (kH - 1) / kH;
      int top = -1;
      for (size_t k = 0; k < kPlacementCount; ++k) {
        const Placement& p = kPlacements[k];
        if (wx >= p.x0 && wx < p.x1 && wy >= p.y0 && wy < p.y1) top = int(k);
      }
      if (top < 0 || !kPlacements[top].image) continue;
      const Placement& p = kPlacements[top];
      // Images starting on the window's left or top edge are left out: the GL layer samples
      // 1/128 pixel right of and below each pixel centre (its 63/128 shift keeps the top-left
      // rule), and there, where the model's points lie i/640 (i/480) short of a texel edge,
      // pixels 1-4 (rows 1-3) read the next texel. The same shift hands pixel 5, a hair left
      // of Back's edge, to Back (its edge texel, repeated in the atlas's gutter).
      if (p.x0 == 0 || p.y0 == 0) continue;
      if (skip(p)) continue;
      const ktImage& image = images[size_t(top)];
      const bool back = image.bpp == 3;
      const double u = (wx - p.x0) / (p.x1 - p.x0) * image.width;
      const double v = (wy - p.y0) / (p.y1 - p.y0) * image.height;
      const Rgb got = screen(i, j);
      const int tolerance = back ? 3 : 2;
      auto texel = [&](int tx, int ty) {
        const uint8_t* t = image.pixels + (size_t(ty) * image.width + tx) * image.bpp;
        return t;
      };
      bool opaque = true, match = false;
      Rgb want = {0, 0, 0};
      if (back && linearBack) {
        // Texel centres at k + 0.5: the sample blends texels floor(u - 0.5) and the next.
        const int tx = int(std::floor(u - 0.5)), ty = int(std::floor(v - 0.5));
        if (tx < 2 || ty < 2 || tx + 1 >= image.width - 2 || ty + 1 >= image.height - 2) continue;
        Rgb lo = {255, 255, 255}, hi = {0, 0, 0};
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) {
            const uint8_t* t = texel(tx + dx, ty + dy);
            lo = {std::min(lo.r, int(t[2])), std::min(lo.g, int(t[1])), std::min(lo.b, int(t[0]))};
            hi = {std::max(hi.r, int(t[2])), std::max(hi.g, int(t[1])), std::max(hi.b, int(t[0]))};
          }
        want = lo;
        match = got.r >= lo.r - tolerance && got.r <= hi.r + tolerance && got.g >= lo.g - tolerance &&
                got.g <= hi.g + tolerance && got.b >= lo.b - tolerance && got.b <= hi.b + tolerance;
      } else {
        // Point sampling: the texel under the world point, or its neighbour where the point lies
        // within a hair of a texel edge.
        for (double du : {-0.01, 0.01})
          for (double dv : {-0.01, 0.01}) {
            const int tx = std::min(image.width - 1, std::max(0, int(std::floor(u + du))));
            const int ty = std::min(image.height - 1, std::max(0, int(std::floor(v + dv))));
            if (back && (tx < 2 || ty < 2 || tx >= image.width - 2 || ty >= image.height - 2)) opaque = false;
            const uint8_t* t = texel(tx, ty);
            if (!back && t[3] != 255) opaque = false;
            want = {t[2], t[1], t[0]};
            match |= std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
                     std::abs(got.b - want.b) <= tolerance;
          }
      }
      if (!opaque) continue;
      ++r.compared;
      if (!match) {
        ++r.wrong;
        r.differing[size_t(j) * kW + i] = true;
        if (r.first.empty()) {
          char line[200];
          snprintf(line, sizeof line, "%s at (%d, %d): %d,%d,%d on screen, %d,%d,%d in the image",
                   p.image, i, j, got.r, got.g, got.b, want.r, want.g, want.b);
          r.first = line;
        }
      }
    }
  return r;
}

}  // namespace skinmodel
