// ImgPack: one atlas texture's picture in memory and the tree of free rectangles new images are
// placed in: best fit with a one-pixel gap, guillotine split, merge of adjacent free pieces.
#pragma once

#include <cstdint>

#include "core/ktList.h"
#include "render/ktImage.h"

// One rectangle of an atlas. Free while both children are 0; a used node's children are the
// pieces split off it (-1 when nothing was left), a node merged into a neighbour has -1, -1.
// While free, right = x + width and bottom = y + height; once used they bound the padded image.
struct defPackNode {
  int width, height, x, y, right, bottom, parent, child[2];
  bool IsFree() const { return child[0] == 0 && child[1] == 0; }
};

class ImgPack : public ktImage {
 public:
  enum : uint32_t { kDirty = 0x1 };  // the picture changed since its last upload

  int gap = 1;
  int handle = 0;  // the atlas's texture on the device
  uint32_t flags = 0;
  kt::List<defPackNode> nodes;  // in the order they were made

  // ktImage::Create with every byte 0 and one free node covering the picture.
  bool Create(int w, int h, int bytesPerPixel);
  // Places an image of this atlas's pixel size; rect (may be NULL) := {x, y, x + w, y + h}.
  // False when it is larger than the atlas, of another pixel size, or finds no room.
  bool Insert(const ktImage& image, int* rect);

 private:
  // The free node that fits w x h best (padded by the gap except against the atlas's right or
  // bottom edge on an exact fit), with the padded size; -1 when none fits.
  int FindNode(int w, int h, int* paddedW, int* paddedH) const;
  void Split(int node, int paddedW, int paddedH);
  int AddNode(int x, int y, int w, int h, int parent);
  // The first other free node that continues node's row or column absorbs it.
  void Merge(int node);
};
