/*
 * Keeps the text, its byte-to-node map and its nodes in step by sending text edits through
 * SetText, which loads glyphs, rebuilds the map, lays out and applies icons in that order. Layout
 * writes positions relative to the origin, UpdateVisible picks nodes by an equally relative clip,
 * and SetPos turns positions into the screen and draw rects that hit tests and Draw read. The
 * visible list points into nodes, so a resize of nodes must be followed by UpdateVisible before
 * the next Draw or hit test. Colours live only in the nodes, so the editors shift nodes before
 * they call SetText.
 */
#include "ui/ktText.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "render/ktFontBase.h"
#include "render/ktRDevBase.h"
#include "render/ktRDevice.h"

namespace {

bool IsWordChar(uint16_t c) {
  return c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A node a word walk may pass: a visible single-byte letter, digit or '_'. Icons and the hidden
// nodes of an icon's key are never part of a word.
bool IsWordNode(const ktText::defTextNode& n) {
  return !(n.flags & ktText::kNodeIcon) && n.w != 0 && n.code <= 0xFF && IsWordChar(n.code);
}

ktFontBase* FontOf(int index) {
  return g_RDevice.device ? g_RDevice.device->GetFont(index) : nullptr;
}

void Copy4(uint32_t* to, const uint32_t* from) {
  for (int i = 0; i < 4; ++i) to[i] = from[i];
}

// Tab stops: the greatest multiple of the tab width not above x. A tab width that is not a
// positive number has no stops.
float SnapToTab(float x, float tab) {
  return tab > 0 ? std::trunc(x / tab) * tab : x;
}

}  // namespace

ktText::~ktText() {
  Clear();
}

int ktText::CountChars(const char* bytes, int n) {
  if (!bytes) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  int chars = 0;
  for (int i = 0; i < n && p[i];) {
    ++chars;
    // The bytes A4 40 41 count as 2 characters with n = 3. With n = 1 the lead byte stands alone
    // and counts as 1, and nothing past n is read.
    i += (p[i] >= 0x80 && i + 1 < n && p[i + 1]) ? 2 : 1;
  }
  return chars;
}

void ktText::Clear() {
  icons.DeleteAll();
  nodes.SetSize(0);
  charMap.SetSize(0);
  visible.SetSize(0);
  lines.SetSize(0);
  text = "";
}

const uint16_t* ktText::ToCodes(const char* s, int* count) {
  const int n = MBStrLen(s);
  if (count) *count = n;
  if (n == 0) return nullptr;
  codeScratch.SetSize(n + 1);
  memset(codeScratch.data, 0, sizeof(uint16_t) * static_cast<size_t>(n + 1));
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  for (int i = 0; i < n; ++i) {
    if (p[0] >= 0x80 && p[1]) {
      // A4 40 becomes 0x40A4: the lead byte is the low half and the trail byte is not zero, so
      // every two-byte code lies above 0xFF.
      codeScratch[i] = static_cast<uint16_t>(p[0] | p[1] << 8);
      p += 2;
    } else {
      codeScratch[i] = p[0];
      p += 1;
    }
  }
  return codeScratch.data;
}

void ktText::ResizeNodes(int count) {
  const int old = nodes.count;
  nodes.SetSize(count);
  // Slots past the old count may hold nodes of an earlier, longer text: they start afresh.
  for (int i = old; i < nodes.count; ++i) nodes[i] = defTextNode();
}

// The steps depend on each other: the font is set before tab width and cell size are read from it,
// UpdateGlyphs uses both, BuildCharMap needs the new codes, and Layout takes a line's firstChar
// from the charIndex that BuildCharMap wrote. Surviving nodes keep their colours because
// ResizeNodes only resets the added ones.
void ktText::SetText(const char* s, int fontIndex, const float* rect, bool wrap) {
  // The caller may hand us our own text (ClearIcons, FillChars and the editors do).
  const std::string copy = s ? s : "";
  flags = wrap ? static_cast<uint8_t>(flags | kWrap) : static_cast<uint8_t>(flags & ~kWrap);
  font = fontIndex;
  // The negated test also catches NaN. A valid tab width is kept when the font changes, so it does
  // not follow the new font unless it is zeroed first.
  if (!(tabWidth > 0) || !std::isfinite(tabWidth)) tabWidth = GetDefaultTabWidth();
  LoadFontSpacing();
  if (rect) {
    const float r[4] = {rect[0], rect[1], rect[2], rect[3]};  // rect may be our own box rect
    origin[0] = r[0], origin[1] = r[1];
    boxSize[0] = r[2] - r[0], boxSize[1] = r[3] - r[1];
    for (int i = 0; i < 4; ++i) boxRect[i] = r[i];
  } else {
    origin[0] = origin[1] = 0;
    boxSize[0] = boxSize[1] = 0;
  }
  if (copy.empty()) {
    Clear();
    return;
  }
  text = copy.c_str();
  int count = 0;
  const uint16_t* codes = ToCodes(text.text, &count);
  ResizeNodes(count);
  UpdateGlyphs(codes, 0, count);
  BuildCharMap();
  Layout(boxSize[0], boxSize[1], true);
  ApplyIcons();
}

// The visible list needs no rebuild here: clip is relative to the origin and moves along with the
// nodes.
void ktText::SetPos(float x, float y) {
  origin[0] = x, origin[1] = y;
  for (int i = 0; i < nodes.count; ++i) {
    defTextNode& n = nodes[i];
    n.screen[0] = x + n.x;
    n.screen[1] = y + n.y;
    n.screen[2] = n.screen[0] + n.w;
    n.screen[3] = n.screen[1] + n.h;
    // A tab's box ends at a tab stop, not a full tab width further. With tabWidth 32 and n.x = 40
    // the end goes from 72 back to 64.
    if (n.code == 9) n.screen[2] = SnapToTab(n.screen[2] - x, tabWidth) + x;
    n.draw[0] = n.screen[0];
    n.draw[1] = n.screen[1];
    n.draw[2] = n.draw[0] + n.cellW;
    n.draw[3] = n.draw[1] + n.cellH;
  }
  boxRect[0] = x, boxRect[1] = y, boxRect[2] = x + boxSize[0], boxRect[3] = y + boxSize[1];
}

// A line's length is known only when the next one begins, so it is filled in here for the previous
// line and by Layout for the last. For ab, line feed, cd the second line has firstChar 3, so the
// first gets chars = 3 with its line feed, and Layout computes 5 - 3 = 2. After a final line feed,
// node equals nodes.count and the new line is empty.
void ktText::StartLine(float top, int node) {
  defTextLine line;
  line.top = top;
  line.firstNode = node;
  line.firstChar = node < nodes.count ? nodes[node].charIndex : text.length;
  if (lines.count) {
    defTextLine& last = lines[lines.count - 1];
    last.chars = line.firstChar - last.firstChar;
  }
  lines.Add(line);
}

void ktText::Layout(float boxW, float boxH, bool resetClip) {
  boxSize[0] = boxW, boxSize[1] = boxH;
  lines.SetSize(0);
  if (nodes.count) {
    StartLine(0, 0);
    // GetCharHeight returns the font's double-byte advance, so here it checks that one such
    // character fits the width. A box too small for that or for one line gets a single unbroken
    // line.
    if ((flags & kWrap) && boxW != 0 && boxH != 0 && GetCharHeight() <= boxW && GetLineHeight() <= boxH)
      LayoutWrapped(boxW);
    else
      LayoutLine(boxW);
    defTextLine& last = lines[lines.count - 1];
    last.chars = text.length - last.firstChar;
  }
  boxRect[0] = origin[0], boxRect[1] = origin[1];
  boxRect[2] = origin[0] + boxW, boxRect[3] = origin[1] + boxH;
  if (resetClip)
    SetClipRect(boxRect);
  else
    UpdateVisible();
  SetPos(origin[0], origin[1]);
}

void ktText::LayoutLine(float) {
  float X = 0;
  defTextLine& line = lines[0];
  for (int i = 0; i < nodes.count; ++i) {
    defTextNode& n = nodes[i];
    if (n.w == 0) continue;  // hidden key characters of an icon
    n.x = X, n.y = 0;
    if (n.h > line.height) line.height = n.h;
    X = X + charSpacing + n.w;
    if ((n.code & 0xFF) == 9) X = SnapToTab(X, tabWidth);
  }
}

void ktText::LayoutWrapped(float boxW) {
  float X = 0, Y = 0, B = 0, A = 0;
  int wordStart = -1;
  bool inWord = false, seenBlank = false;
  for (int i = 0; i < nodes.count; ++i) {
    defTextNode& n = nodes[i];
    if (n.w == 0) continue;
    if (n.h + lineSpacing > B) B = n.h + lineSpacing;
    const bool dbcs = n.code > 0xFF;
    if (dbcs) {  // double-byte text may break at any character
      inWord = false;
      wordStart = -1;
    } else if (X == 0) {
      wordStart = -1;
    } else if (IsWordChar(n.code)) {
      // Words are not tracked before the text's first space, so an unspaced run breaks at the
      // character that overflows.
      if (seenBlank) {
        if (!inWord && wordStart < 0) wordStart = i, A = B;
        inWord = true;
      }
    } else {
      if (n.code == ' ') seenBlank = true;
      inWord = false;
      wordStart = -1;
    }
    n.x = X;
    n.y = Y + lineSpacing;
    const int low = dbcs ? -1 : n.code;
    if (low == 10) {  // a line feed alone keeps x; CR LF pairs return to the left edge
      lines[lines.count - 1].height = B;
      Y += B;
      StartLine(Y, i + 1);
      wordStart = -1;
      continue;
    }
    if (low == 13) {
      X = 0;
      continue;
    }
    if (low == 9) X = SnapToTab(X, tabWidth);
    const float next = X + charSpacing + n.w;
    // Accepting the node at X = 0 also ensures progress: otherwise a box narrower than one
    // character would restart at the same node forever.
    if (next <= boxW || X <= 0) {  // a character at a line's start stays even when too wide
      X = next;
      continue;
    }
    // Break: the unfinished word moves down whole; without one, this character does.
    const int restart = wordStart >= 0 ? wordStart : i;
    const float height = wordStart >= 0 ? A : B;
    lines[lines.count - 1].height = height;
    Y += height;
    StartLine(Y, restart);
    X = A = B = 0;
    wordStart = -1;
    i = restart - 1;  // the loop's ++i continues with the restart node
  }
  if (B != 0) lines[lines.count - 1].height = B;
}

void ktText::SetColor4(const uint32_t colors[4]) {
  SetRangeColor4(colors, 0, 0);
}

void ktText::SetColor(uint32_t color) {
  const uint32_t c[4] = {color, color, color, color};
  SetRangeColor4(c, 0, 0);
}

template <typename Found>
void ktText::ForEachMatch(const char* needle, Found found) {
  if (!needle || !*needle || !text.text) return;  // an empty needle would match everywhere
  const int k = static_cast<int>(strlen(needle));
  // Stepping one byte tries "aa" in "aaa" at 0 and at 1. When found joins the first match in
  // charMap, as ApplyIcons does, IsTrailByte rejects the overlapping one.
  for (const char* p = strstr(text.text, needle); p; p = strstr(p + 1, needle)) {
    const int at = static_cast<int>(p - text.text);
    // Only whole characters: an ASCII needle must not match the trail byte of a Big5
    // character, nor a needle end with half of one.
    if (IsTrailByte(at) || IsTrailByte(at + k)) continue;
    found(at);
  }
}

void ktText::SetColor4Of(const uint32_t colors[4], const char* substring) {
  const int k = substring ? static_cast<int>(strlen(substring)) : 0;
  ForEachMatch(substring, [&](int at) { SetRangeColor4(colors, at, k); });
}

void ktText::SetColorOf(uint32_t color, const char* substring) {
  const uint32_t c[4] = {color, color, color, color};
  SetColor4Of(c, substring);
}

void ktText::SetRangeColor4(const uint32_t colors[4], int start, int count) {
  if (count == 0) count = text.length;
  // Clip [start, start + count) to the text; 64 bits so that no sum overflows.
  const long long end = std::min<long long>(static_cast<long long>(start) + count, text.length);
  // Start -2 with count 5 gives end 3 and colours offsets 0 to 2. One byte of a two-byte character
  // is enough to colour all of it, because both map to the same node.
  for (long long b = std::max(start, 0); b < end; ++b) {
    const int n = NodeOf(static_cast<int>(b));
    if (n < 0 || n >= nodes.count) break;
    if (!(nodes[n].flags & kNodeIcon)) Copy4(nodes[n].colors, colors);
  }
}

void ktText::SetRangeColor(uint32_t color, int start, int count) {
  const uint32_t c[4] = {color, color, color, color};
  SetRangeColor4(c, start, count);
}

// This layout resets the clip to the whole box, so a clip from SetClipRect must be set again
// afterwards. The same holds for SetWrap.
void ktText::SetSpacing(float x, float y) {
  charSpacing = x, lineSpacing = y;
  Layout(boxSize[0], boxSize[1], true);
}

void ktText::SetWrap(bool wrap) {
  flags = wrap ? static_cast<uint8_t>(flags | kWrap) : static_cast<uint8_t>(flags & ~kWrap);
  Layout(boxSize[0], boxSize[1], true);
}

void ktText::SetClipRect(const float* rect) {
  if (rect) {
    const float r[4] = {rect[0], rect[1], rect[2], rect[3]};
    clip[0] = r[0] - origin[0], clip[1] = r[1] - origin[1];
    clip[2] = r[2] - origin[0], clip[3] = r[3] - origin[1];
  } else {
    clip[0] = clip[1] = 0;
    clip[2] = boxSize[0], clip[3] = boxSize[1];
  }
  UpdateVisible();
}

float ktText::GetDefaultTabWidth() {
  ktFontBase* f = FontOf(font);
  return f ? 2 * f->GetDBCSAdvance() : 32;
}

void ktText::LoadFontSpacing() {
  if (ktFontBase* f = FontOf(font)) cellSize[0] = f->GetCellWidth(), cellSize[1] = f->GetCellHeight();
}

float ktText::GetCharHeight() {
  ktFontBase* f = FontOf(font);
  return f ? f->GetDBCSAdvance() : 16;
}

float ktText::GetLineHeight() {
  ktFontBase* f = FontOf(font);
  return f ? f->GetLineHeight() : 16;
}

uint32_t ktText::GetGlyph(uint16_t code, float* w, float* h) {
  ktFontBase* f = FontOf(font);
  int iw = 0, ih = 0;
  const int glyph = f ? f->GetGlyph(code, &iw, &ih) : 0;
  if (w) *w = static_cast<float>(iw);
  if (h) *h = static_cast<float>(ih);
  return glyph > 0 ? static_cast<uint32_t>(glyph) : 0;
}

void ktText::GetTextSize(float* w, float* h) {
  float mw = 0, mh = 0;
  for (int i = 0; i < nodes.count; ++i) {
    mw = std::max(mw, nodes[i].x + nodes[i].w);
    mh = std::max(mh, nodes[i].y + nodes[i].h);
  }
  if (w) *w = mw;
  if (h) *h = mh;
}

void ktText::GetVisibleSize(float* w, float* h) {
  float mw = 0, mh = 0;
  for (int i = 0; i < visible.count; ++i) {
    mw = std::max(mw, visible[i]->x + visible[i]->w);
    mh = std::max(mh, visible[i]->y + visible[i]->h);
  }
  if (w) *w = mw;
  if (h) *h = mh;
}

int ktText::GetCharBytes(int offset) {
  const int n = NodeOf(offset);
  return n >= 0 && n < nodes.count ? nodes[n].bytes : 0;
}

int ktText::GetLastCharBytes() {
  return text.length ? GetCharBytes(text.length - 1) : 0;
}

// For a text that ends in an icon this is the code of the key's first character, whose node stands
// for the whole key.
uint16_t ktText::GetLastCode() {
  const int n = text.length ? NodeOf(text.length - 1) : -1;
  return n >= 0 && n < nodes.count ? nodes[n].code : 0;
}

bool ktText::GetCharRect(int offset, float rect[4]) {
  const int n = NodeOf(offset);
  if (n < 0 || n >= nodes.count) return false;
  for (int i = 0; i < 4; ++i) rect[i] = nodes[n].screen[i];
  return true;
}

int ktText::CharAtPoint(float x, float y) {
  for (int i = 0; i < visible.count; ++i) {
    const float* r = visible[i]->screen;
    if (x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3]) return visible[i]->charIndex;
  }
  return -1;
}

int ktText::WordAtPoint(float x, float y, int* start) {
  const int c = CharAtPoint(x, y);
  const int n = NodeOf(c);
  if (n < 0 || n >= nodes.count) return 0;
  int first = c;
  // On the d of "ab cd", c is 4, the left walk stops at the space with first = 3, and end stays 5,
  // so the length is 2.
  for (int j = n; j >= 0 && IsWordNode(nodes[j]); --j) first = nodes[j].charIndex;
  int end = c + nodes[n].bytes;
  for (int j = n + 1; j < nodes.count && IsWordNode(nodes[j]); ++j) end = nodes[j].charIndex + 1;
  if (start) *start = first;
  return end - first;
}

// The icons list owns the icon, so the returned pointer dies with ClearIcons, Clear or a SetText
// with an empty text.
ktText::defTextIcon* ktText::AddIconUV(const char* key, uint32_t image, float w, float h, const float uv[4]) {
  defTextIcon* icon = new defTextIcon;
  icon->key = key;
  icon->image = image;
  icon->w = w, icon->h = h;
  if (uv) {
    for (int i = 0; i < 4; ++i) icon->uv[i] = uv[i];
    icon->flags |= kNodeOwnUV;
  }
  icons.Add(icon);
  ApplyIcons();
  return icon;
}

ktText::defTextIcon* ktText::AddIcon(const char* key, uint32_t image, float w, float h) {
  return AddIconUV(key, image, w, h, nullptr);
}

void ktText::ShowIcon(const defTextIcon& icon, int n, int hidden) {
  // Width 0 marks a hidden node, which layout, UpdateVisible and IsWordNode pass over. hidden
  // counts characters, not bytes: a three-character key at n = 5 hides nodes 6 and 7.
  for (int j = n + 1; j < n + hidden && j < nodes.count; ++j) nodes[j].w = 0;
  defTextNode& node = nodes[n];
  node.glyph = icon.image;
  node.w = node.cellW = icon.w;
  node.h = node.cellH = icon.h;
  Copy4(node.colors, icon.colors);
  if (icon.flags & kNodeOwnUV) {
    node.flags |= kNodeOwnUV;
    for (int i = 0; i < 4; ++i) node.uv[i] = icon.uv[i];
  }
}

void ktText::ApplyIcon(defTextIcon* icon) {
  if (!icon) return;
  const int k = MBStrLen(icon->key.text);
  ForEachMatch(icon->key.text, [&](int at) { ShowIcon(*icon, NodeOf(at), k); });
}

void ktText::ApplyIcons() {
  bool found = false;
  for (int i = 0; i < icons.count; ++i) {
    const defTextIcon& icon = *icons[i];
    const int chars = MBStrLen(icon.key.text);
    const int bytes = icon.key.length;
    ForEachMatch(icon.key.text, [&](int at) {
      const int n = NodeOf(at);
      // Every byte of the key now belongs to the icon's node, so carets, hits and later
      // matches treat the key as one character of `bytes` bytes.
      for (int b = 1; b < bytes; ++b) charMap[at + b] = n;
      ShowIcon(icon, n, chars);
      nodes[n].bytes = bytes;
      nodes[n].flags |= kNodeIcon;
      found = true;
    });
  }
  // ShowIcon changed node widths, so the positions from the earlier layout no longer fit.
  if (found) Layout(boxSize[0], boxSize[1], true);
}

// Setting the same text again undoes the icons: UpdateGlyphs restores glyphs, sizes and flags, and
// BuildCharMap splits the keys into characters.
void ktText::ClearIcons() {
  icons.DeleteAll();
  SetText(text.text, font, boxRect, flags & kWrap);
}

void ktText::FillChars(char c, int start, int count) {
  if (count < 1 || start >= text.length) return;
  const long long end = std::min<long long>(static_cast<long long>(start) + count, text.length);
  std::string s = text.text;
  // Bytes are replaced, not characters: '*' over A4 40 leaves two characters where one was. A zero
  // c cuts the text there, because SetText reads up to the first zero byte.
  for (long long i = std::max(start, 0); i < end; ++i) s[static_cast<size_t>(i)] = c;
  SetText(s.c_str(), font, boxRect, flags & kWrap);
}

void ktText::BuildCharMap() {
  charMap.SetSize(text.length);
  int offset = 0;
  for (int i = 0; i < nodes.count && offset < text.length; ++i) {
    defTextNode& n = nodes[i];
    charMap[offset] = i;
    n.charIndex = offset;
    n.bytes = 1;
    // For the bytes 41 A4 40 the map becomes 0, 1, 1 and node 1 gets charIndex 1 and bytes 2.
    // IsTrailByte relies on such equal neighbours in the map.
    if ((n.code >> 8) && offset + 1 < text.length) {
      n.bytes = 2;
      charMap[offset + 1] = i;
    }
    offset += n.bytes;
  }
}

void ktText::UpdateGlyphs(const uint16_t* codes, int start, int count) {
  if (!codes) return;
  for (int i = std::max(start, 0); i < start + count && i < nodes.count; ++i) {
    defTextNode& n = nodes[i];
    n.code = codes[i];
    n.glyph = GetGlyph(n.code, &n.w, &n.h);
    if (n.code == 9) n.w = tabWidth;
    n.cellW = cellSize[0], n.cellH = cellSize[1];
    n.flags = 0;  // an icon's node of an earlier text is a glyph again until ApplyIcons
  }
}

void ktText::UpdateVisible() {
  visible.SetSize(0);
  for (int i = 0; i < nodes.count; ++i) {
    defTextNode& n = nodes[i];
    // A character shows whole or not at all: one at x = 45 with width 10 is left out when the clip
    // ends at 50.
    if (!(clip[0] <= n.x && clip[1] <= n.y && n.x + n.w <= clip[2] && n.w != 0 && n.h != 0)) continue;
    if (n.y + n.h > clip[3]) break;  // the lines below are not visible either
    visible.Add(&n);
  }
}

void ktText::Draw() {
  ktRDevBase* dev = g_RDevice.device;
  if (!dev) return;
  for (int i = 0; i < visible.count; ++i) {
    const defTextNode& n = *visible[i];
    if (n.flags & kNodeOwnUV) dev->SetQuadUVRect(n.uv, 0);
    dev->SetQuadColors(n.colors);
    dev->SetTexture(static_cast<int>(n.glyph), 0);
    dev->DrawRect(n.draw);
    if (n.flags & kNodeOwnUV) dev->ResetQuadUV(0);
  }
}

// The nodes are shifted only for their colours, as SetText rebuilds the rest. Deleting 2 bytes at
// offset 1 of "abcd" moves node 3 to slot 1, so d keeps its colours. Deleting the whole text ends
// in Clear, which also drops the icons.
void ktText::DeleteChars(int offset, int bytes) {
  if (offset < 0 || offset >= text.length || bytes < 1) return;
  bytes = std::min(bytes, text.length - offset);
  const int at = NodeOf(offset);
  const int m = std::min(CountChars(text.text + offset, bytes), nodes.count - at);
  for (int i = at; i + m < nodes.count; ++i) nodes[i] = nodes[i + m];
  nodes.SetSize(nodes.count - m);
  std::string s = text.text;
  s.erase(static_cast<size_t>(offset), static_cast<size_t>(bytes));
  SetText(s.c_str(), font, boxRect, flags & kWrap);
}

void ktText::InsertChars(int offset, const char* bytes, int count) {
  if (!bytes || count < 1 || offset < 0 || offset > text.length) return;
  // Exactly the bytes given: a typed character may sit in a buffer with no terminator.
  const size_t n = strnlen(bytes, static_cast<size_t>(count));
  if (n == 0) return;
  if (offset < text.length) {
    const int m = CountChars(bytes, static_cast<int>(n));
    const int at = NodeOf(offset);
    const int old = nodes.count;
    ResizeNodes(old + m);
    // Copying from the end keeps a node from being overwritten before it has moved. Inserting "bc"
    // into "ad" at 1 moves node 1 to slot 3 and frees slots 1 and 2.
    for (int i = old - 1; i >= at; --i) nodes[i + m] = nodes[i];
    for (int i = at; i < at + m; ++i) nodes[i] = defTextNode();
  }
  std::string s = text.text ? text.text : "";
  s.insert(static_cast<size_t>(offset), bytes, n);
  SetText(s.c_str(), font, boxRect, flags & kWrap);
}

void ktText::CopyFrom(const ktText& other) {
  if (&other == this) return;
  charSpacing = other.charSpacing;
  lineSpacing = other.lineSpacing;
  SetText(other.text.text, other.font, other.boxRect, other.flags & kWrap);
  for (int i = 0; i < nodes.count && i < other.nodes.count; ++i) Copy4(nodes[i].colors, other.nodes[i].colors);
}

// The map decides, not the byte's value, since a trail byte can look like ASCII. The text's end
// counts as a boundary, and the later bytes of an applied icon's key count as trail bytes.
bool ktText::IsTrailByte(int offset) const {
  return offset >= 1 && offset < text.length && offset < charMap.count && charMap[offset] == charMap[offset - 1];
}
