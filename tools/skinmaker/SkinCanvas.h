// SkinCanvas: a small picture drawn from analytic shapes, for the skin's images.
//
// A shape is a signed distance field in pixel units (negative inside); pixel (i, j) covers
// [i, i + 1) x [j, j + 1). Every fill takes 4 x 4 samples a pixel and composites "over" in
// premultiplied floating point, so edges are antialiased and a run gives the same bytes every
// time. Colours are r, g, b in 0..255 and an alpha in 0..1.
#pragma once

#include <functional>
#include <vector>

struct SkinColour {
  float r = 0, g = 0, b = 0, a = 1;
};

// The distance from (x, y) to the shape's edge, negative inside.
using SkinShape = std::function<float(float x, float y)>;

namespace skin {
SkinShape RoundRect(float x0, float y0, float x1, float y1, float radius);
SkinShape Disc(float cx, float cy, float radius);
// A segment with round caps, `width` across.
SkinShape Stroke(float x0, float y0, float x1, float y1, float width);
// A polygon given as x0, y0, x1, y1, ... in either winding.
SkinShape Polygon(std::vector<float> points);
// The arc of radius `radius` about (cx, cy) from angle a0 to a1 (degrees, y down, 0 along +x),
// `width` across, with round caps.
SkinShape Arc(float cx, float cy, float radius, float a0, float a1, float width);
// The band of `width` centred on the edge of `shape`.
SkinShape Outline(SkinShape shape, float width);
SkinShape Union(SkinShape a, SkinShape b);
SkinShape Minus(SkinShape a, SkinShape b);
SkinShape Moved(SkinShape shape, float dx, float dy);
// x -> width - x: the shape mirrored inside a picture `width` wide.
SkinShape MirroredX(SkinShape shape, float width);
}  // namespace skin

class SkinCanvas {
 public:
  SkinCanvas(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }

  // Composites `colour` over every sample inside the shape.
  void Fill(const SkinShape& shape, SkinColour colour);
  // Composites `colour` with a per-sample alpha of colour.a x weight(x, y), weight in 0..1.
  void Paint(const std::function<float(float x, float y)>& weight, SkinColour colour);
  // A halo outside the shape: alpha colour.a x (1 - d / reach)^2 at distance d, 0 from `reach`.
  void Glow(const SkinShape& shape, float reach, SkinColour colour);
  // Sets every pixel, opaque, to the colour at its centre.
  void Shade(const std::function<SkinColour(float x, float y)>& colour);

  // 8-bit B, G, R (, A) pixels, rows top to bottom, straight alpha; `alpha` false drops it.
  std::vector<unsigned char> Pixels(bool alpha) const;

 private:
  void Composite(int index, SkinColour colour, float alpha);

  int width_, height_;
  std::vector<float> rgba_;  // premultiplied, 0..255 for colour, 0..1 for alpha
};
