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
  int best = width > height ? width : height;
  int found = -1;
  for (int i = 0; i < nodes.count; ++i) {
    const defPackNode& n = nodes[i];
    if (!n.IsFree()) continue;
    int pw = n.right == width && n.width == w ? w : w + gap;
    int ph = n.bottom == height && n.height == h ? h : h + gap;
    if (n.width < pw || n.height < ph) continue;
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
  defPackNode n = nodes[index];
  int dw = n.width - pw, dh = n.height - ph;
  nodes[index].right = n.x + pw;
  nodes[index].bottom = n.y + ph;
  if (dw == 0 && dh == 0) {
    nodes[index].child[0] = nodes[index].child[1] = -1;
    return;
  }
  int made[2] = {0, 0};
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
    n.child[0] = n.child[1] = -1;
    return;
  }
}

bool ImgPack::Insert(const ktImage& image, int* rect) {
  if (!pixels || !image.pixels || image.width > width || image.height > height || image.bpp != bpp) return false;
  int pw = 0, ph = 0;
  int index = FindNode(image.width, image.height, &pw, &ph);
  if (index < 0) return false;
  Split(index, pw, ph);
  int x = nodes[index].x, y = nodes[index].y;
  Blit(x, y, image);
  if (rect) {
    rect[0] = x;
    rect[1] = y;
    rect[2] = x + image.width;
    rect[3] = y + image.height;
  }
  flags |= kDirty;
  return true;
}
