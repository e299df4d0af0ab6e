/*
 * Packs images into one atlas picture. Insert has FindNode choose a free rectangle for the image
 * and its gutter, Split cuts the cell from that rectangle's top left corner and lists what remains
 * as new free nodes, and Merge joins each of those to a neighbour where it can. Only then are the
 * texels and gutter written and the picture marked dirty. Nodes stay in the list once used or
 * merged, so indices remain valid until Create starts afresh.
 */
#include "render/ImgPack.h"

#include <cstring>

bool ImgPack::Create(int w, int h, int bytesPerPixel) {
  nodes.SetSize(0);
  if (!ktImage::Create(w, h, bytesPerPixel)) return false;
  memset(pixels, 0, static_cast<size_t>(size));
  nodes.Add({w, h, 0, 0, w, h, 0, {0, 0}});
  return true;
}

int ImgPack::FindNode(int w, int h, int* paddedW, int* paddedH) const {
  // No leftover can reach the atlas's longer side, so the first node that fits beats this start
  // value.
  int best = width > height ? width : height;
  int found = -1;
  const int pw = w + 2 * GutterFor(w, width), ph = h + 2 * GutterFor(h, height);
  for (int i = 0; i < nodes.count; ++i) {
    const defPackNode& n = nodes[i];
    if (!n.IsFree()) continue;
    if (n.width < pw || n.height < ph) continue;
    // The score is the smaller leftover: a 30 x 40 cell in a 100 x 50 node leaves 70 and 10 and
    // scores 10. An exact fit along either axis scores 0.
    int score = n.width - pw < n.height - ph ? n.width - pw : n.height - ph;
    if (score < best) {  // a later node must do strictly better
      best = score;
      found = i;
      *paddedW = pw;
      *paddedH = ph;
    }
  }
  return found;
}

int ImgPack::AddNode(int x, int y, int w, int h, int parent) {
  return nodes.Add({w, h, x, y, x + w, y + h, parent, {0, 0}});
}

void ImgPack::Split(int index, int pw, int ph) {
  // A copy, because the used node's right and bottom change below and adding nodes can move the
  // list's storage.
  defPackNode n = nodes[index];
  int dw = n.width - pw, dh = n.height - ph;
  nodes[index].right = n.x + pw;
  nodes[index].bottom = n.y + ph;
  if (dw == 0 && dh == 0) {
    nodes[index].child[0] = nodes[index].child[1] = -1;
    return;
  }
  int made[2] = {0, 0};
  // The larger leftover gets the full side. A 60 x 30 cell in a 100 x 100 node leaves 40 x 30 at
  // the right and 100 x 70 below.
  if (dw < dh) {
    if (dw > 0) made[0] = AddNode(n.x + pw, n.y, dw, ph, index);
    if (dh > 0) made[1] = AddNode(n.x, n.y + ph, n.width, dh, index);
  } else {
    if (dh > 0) made[0] = AddNode(n.x, n.y + ph, pw, dh, index);
    if (dw > 0) made[1] = AddNode(n.x + pw, n.y, dw, n.height, index);
  }
  // At least one piece exists here, so the used node never reads as free.
  nodes[index].child[0] = made[0];
  nodes[index].child[1] = made[1];
  // Index 0 is the root, so 0 can mean that no piece was made.
  for (int m : made)
    if (m) Merge(m);
}

void ImgPack::Merge(int index) {
  defPackNode& n = nodes[index];
  if (!n.IsFree()) return;
  for (int i = 0; i < nodes.count; ++i) {
    defPackNode& o = nodes[i];
    if (i == index || !o.IsFree()) continue;
    if (o.y == n.y && o.bottom == n.bottom && (o.x == n.right || o.right == n.x)) {
      o.x = o.x < n.x ? o.x : n.x;
      o.right = o.right > n.right ? o.right : n.right;
      o.width = o.right - o.x;
    } else if (o.x == n.x && o.right == n.right && (o.y == n.bottom || o.bottom == n.y)) {
      o.y = o.y < n.y ? o.y : n.y;
      o.bottom = o.bottom > n.bottom ? o.bottom : n.bottom;
      o.height = o.bottom - o.y;
    } else {
      continue;
    }
    // The absorbed node stays listed but no longer reads as free. One neighbour is joined per
    // call.
    n.child[0] = n.child[1] = -1;
    return;
  }
}

void ImgPack::FillGutter(int x, int y, int w, int h, int gx, int gy) {
  const size_t stride = static_cast<size_t>(width) * bpp, texel = static_cast<size_t>(bpp);
  auto at = [&](int px, int py) { return pixels + static_cast<size_t>(py) * stride + px * texel; };
  for (int r = 0; r < h; ++r)
    for (int k = 1; k <= gx; ++k) {
      memcpy(at(x - k, y + r), at(x, y + r), texel);
      memcpy(at(x + w - 1 + k, y + r), at(x + w - 1, y + r), texel);
    }
  // Whole rows, the side gutters included, so the corners repeat the corner texels.
  const size_t row = static_cast<size_t>(w + 2 * gx) * texel;
  for (int k = 1; k <= gy; ++k) {
    memcpy(at(x - gx, y - k), at(x - gx, y), row);
    memcpy(at(x - gx, y + h - 1 + k), at(x - gx, y + h - 1), row);
  }
}

bool ImgPack::Insert(const ktImage& image, int* rect) {
  if (!pixels || !image.pixels || image.width > width || image.height > height || image.bpp != bpp) return false;
  int pw = 0, ph = 0;
  int index = FindNode(image.width, image.height, &pw, &ph);
  if (index < 0) return false;
  Split(index, pw, ph);
  // The same gutters FindNode counted: with gutter 1 in a 256 atlas, 64 texels take a cell of 66,
  // while 255 would need 257 and get none.
  const int gx = GutterFor(image.width, width), gy = GutterFor(image.height, height);
  const int x = nodes[index].x + gx, y = nodes[index].y + gy;
  Blit(x, y, image);
  FillGutter(x, y, image.width, image.height, gx, gy);
  if (rect) {
    rect[0] = x;
    rect[1] = y;
    rect[2] = x + image.width;
    rect[3] = y + image.height;
  }
  flags |= kDirty;
  return true;
}
