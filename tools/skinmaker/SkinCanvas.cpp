/*
 * Builds pictures from distance functions and turns them into bytes. Each shape function returns a
 * closure that holds its parameters, and any shapes it wraps, by value, so shapes can be nested
 * and outlive their arguments. Fill and Glow turn a distance into a weight and hand it to Paint,
 * which averages samples and passes one alpha per pixel to Composite. Shade overwrites pixels
 * instead of blending. Call order decides what lies on top, and Pixels converts the premultiplied
 * floats at the end.
 */
#include "tools/skinmaker/SkinCanvas.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const int kSamples = 4;  // per axis
const float kPi = 3.14159265358979f;

float Length(float x, float y) { return std::sqrt(x * x + y * y); }

// Distance from p to the segment a-b.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  const float len2 = dx * dx + dy * dy;
  // A segment of zero length keeps t at 0, so the result is the distance to a and nothing is
  // divided by zero.
  float t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
  t = std::min(1.0f, std::max(0.0f, t));
  return Length(px - ax - t * dx, py - ay - t * dy);
}

float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

unsigned char Byte(float v) {
  return static_cast<unsigned char>(std::lround(std::min(255.0f, std::max(0.0f, v))));
}

}  // namespace

namespace skin {

SkinShape RoundRect(float x0, float y0, float x1, float y1, float radius) {
  const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
  const float hx = (x1 - x0) * 0.5f, hy = (y1 - y0) * 0.5f;
  // A radius above half the shorter side would turn the rectangle inside out.
  const float r = std::min(radius, std::min(hx, hy));
  return [=](float x, float y) {
    // With corners (0, 0) and (10, 10) and radius 2, the point (9, 9) gives qx = qy = 1, hence
    // 1.41 - 2 = -0.59, just inside the rounded corner.
    const float qx = std::fabs(x - cx) - hx + r, qy = std::fabs(y - cy) - hy + r;
    return Length(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
  };
}

SkinShape Disc(float cx, float cy, float radius) {
  return [=](float x, float y) { return Length(x - cx, y - cy) - radius; };
}

SkinShape Stroke(float x0, float y0, float x1, float y1, float width) {
  return [=](float x, float y) { return SegmentDistance(x, y, x0, y0, x1, y1) - width * 0.5f; };
}

SkinShape Polygon(std::vector<float> p) {
  return [p = std::move(p)](float x, float y) {
    const size_t n = p.size() / 2;
    // With no points the loop never runs, so the result stays huge and positive: outside
    // everywhere.
    float best = 1e30f;
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
      const float xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
      best = std::min(best, SegmentDistance(x, y, xi, yi, xj, yj));
      // Even-odd crossing test. Horizontal edges fail the first comparison, which also keeps yj -
      // yi from being zero in the division.
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside ? -best : best;
  };
}

SkinShape Arc(float cx, float cy, float radius, float a0, float a1, float width) {
  const float r0 = a0 * kPi / 180, r1 = a1 * kPi / 180;
  const float e0x = cx + radius * std::cos(r0), e0y = cy + radius * std::sin(r0);
  const float e1x = cx + radius * std::cos(r1), e1y = cy + radius * std::sin(r1);
  return [=](float x, float y) {
    // atan2 gives -180 to 180 degrees, so the angle is shifted into the full turn starting at r0
    // before it is compared with r1. For an arc from -50 to 50, -90 becomes 270 and falls to the
    // end caps.
    float a = std::atan2(y - cy, x - cx);
    while (a < r0) a += 2 * kPi;
    while (a >= r0 + 2 * kPi) a -= 2 * kPi;
    if (a <= r1) return std::fabs(Length(x - cx, y - cy) - radius) - width * 0.5f;
    return std::min(Length(x - e0x, y - e0y), Length(x - e1x, y - e1y)) - width * 0.5f;
  };
}

SkinShape Outline(SkinShape shape, float width) {
  return [=](float x, float y) { return std::fabs(shape(x, y)) - width * 0.5f; };
}

SkinShape Union(SkinShape a, SkinShape b) {
  return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}

SkinShape Minus(SkinShape a, SkinShape b) {
  // The sign is exact, but near corners the value can understate the distance, which affects
  // Outline and Glow but not Fill.
  return [=](float x, float y) { return std::max(a(x, y), -b(x, y)); };
}

SkinShape Moved(SkinShape shape, float dx, float dy) {
  return [=](float x, float y) { return shape(x - dx, y - dy); };
}

SkinShape MirroredX(SkinShape shape, float width) {
  return [=](float x, float y) { return shape(width - x, y); };
}

}  // namespace skin

SkinCanvas::SkinCanvas(int width, int height)
    : width_(width), height_(height), rgba_(static_cast<size_t>(width) * height * 4, 0.0f) {}

// Takes the final alpha and ignores colour.a, which Paint has already multiplied in.
void SkinCanvas::Composite(int index, SkinColour colour, float alpha) {
  float* p = &rgba_[static_cast<size_t>(index) * 4];
  const float keep = 1 - alpha;
  p[0] = colour.r * alpha + p[0] * keep;
  p[1] = colour.g * alpha + p[1] * keep;
  p[2] = colour.b * alpha + p[2] * keep;
  p[3] = alpha + p[3] * keep;
}

void SkinCanvas::Paint(const std::function<float(float, float)>& weight, SkinColour colour) {
  for (int j = 0; j < height_; ++j)
    for (int i = 0; i < width_; ++i) {
      float sum = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx)
          sum += Clamp01(weight(i + (sx + 0.5f) / kSamples, j + (sy + 0.5f) / kSamples));
      // With colour.a 0.5 and 8 of 16 samples covered, alpha is 0.25.
      const float alpha = colour.a * sum / (kSamples * kSamples);
      if (alpha > 0) Composite(j * width_ + i, colour, alpha);
    }
}

void SkinCanvas::Fill(const SkinShape& shape, SkinColour colour) {
  Paint([&](float x, float y) { return shape(x, y) <= 0 ? 1.0f : 0.0f; }, colour);
}

void SkinCanvas::Glow(const SkinShape& shape, float reach, SkinColour colour) {
  Paint(
      [&](float x, float y) {
        const float d = shape(x, y);
        // The weight is zero inside the shape, so the body needs its own Fill. This test also
        // returns before the division when reach is 0.
        if (d <= 0 || d >= reach) return 0.0f;
        const float f = 1 - d / reach;
        return f * f;
      },
      colour);
}

void SkinCanvas::Shade(const std::function<SkinColour(float, float)>& colour) {
  for (int j = 0; j < height_; ++j)
    for (int i = 0; i < width_; ++i) {
      const SkinColour c = colour(i + 0.5f, j + 0.5f);
      float* p = &rgba_[(static_cast<size_t>(j) * width_ + i) * 4];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = 1;
    }
}

std::vector<unsigned char> SkinCanvas::Pixels(bool alpha) const {
  const int bpp = alpha ? 4 : 3;
  std::vector<unsigned char> out(static_cast<size_t>(width_) * height_ * bpp);
  for (size_t k = 0; k < static_cast<size_t>(width_) * height_; ++k) {
    const float* p = &rgba_[k * 4];
    // Without alpha the picture is meant opaque; with it, colour is un-premultiplied.
    const float a = p[3], scale = alpha ? (a > 0 ? 1 / a : 0) : 1;
    unsigned char* o = &out[k * bpp];
    o[0] = Byte(p[2] * scale);
    o[1] = Byte(p[1] * scale);
    o[2] = Byte(p[0] * scale);
    if (alpha) o[3] = Byte(a * 255);
  }
  return out;
}
