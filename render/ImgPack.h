// ImgPack: one atlas texture's picture in memory and the tree of free rectangles new images are
// placed in: best fit, guillotine split, merge of adjacent free pieces. Each image sits in a cell
// with a gutter of its own edge texels repeated around it: a sample that lands a hair past the
// image's edge (the 2D pixel grid puts some sample points within rounding of an edge) or half a
// texel past it (linear filtering at a 1:1 edge) reads the image's edge, never its neighbour, the
// empty space between, or (wrapping) the atlas's far side.
#pragma once

#include <cstdint>

#include "core/ktList.h"
#include "render/ktImage.h"

// One rectangle of an atlas. Free while both children are 0; a used node's children are the
// pieces split off it (-1 when nothing was left), a node merged into a neighbour has -1, -1.
// While free, right = x + width and bottom = y + height; once used they bound the image's cell
// (the image and its gutter).
struct defPackNode {
  int width, height, x, y, right, bottom, parent, child[2];
  bool IsFree() const { return child[0] == 0 && child[1] == 0; }
};

class ImgPack : public ktImage {
 public:
  enum : uint32_t { kDirty = 0x1 };  // the picture changed since its last upload

  int gutter = 1;  // texels each side; none along an axis the image (nearly) spans whole
  int handle = 0;  // the atlas's texture on the device
  uint32_t flags = 0;
  kt::List<defPackNode> nodes;  // in the order they were made

  // ktImage::Create with every byte 0 and one free node covering the picture.
  bool Create(int w, int h, int bytesPerPixel);
  // Places an image of this atlas's pixel size; rect (may be NULL) := {x, y, x + w, y + h}, the
  // image's own texels (its gutter lies outside). False when it is larger than the atlas, of
  // another pixel size, or finds no room.
  bool Insert(const ktImage& image, int* rect);

 private:
  // The gutter along an axis for an image `size` texels long in an atlas `extent` long.
  int GutterFor(int size, int extent) const { return size + 2 * gutter <= extent ? gutter : 0; }
  // The free node that holds a w x h image's cell best, with the cell's size; -1 when none does.
  int FindNode(int w, int h, int* paddedW, int* paddedH) const;
  // Repeats the edge texels of the w x h image at (x, y) into the g-texel gutter around it.
  void FillGutter(int x, int y, int w, int h, int gx, int gy);
  void Split(int node, int paddedW, int paddedH);
  int AddNode(int x, int y, int w, int h, int parent);
  // The first other free node that continues node's row or column absorbs it.
  void Merge(int node);
};
