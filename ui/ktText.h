// ktText: the text layout of panels, edit boxes, console and memo lines. It turns an 8-bit
// Big5 text into one glyph node per character (glyph texture, four corner colours, position),
// lays the nodes out on one line or wrapped into a box, clips them per character, replaces chosen
// substrings by images ("icons"), answers which character or word lies under a point, and edits
// the text in place keeping the characters' colours. It draws through the current render device
// with the glyphs of one of the device's fonts.
//
// One double-byte rule everywhere (codes, character map, counts): a byte >= 0x80 takes the next
// byte with it, whatever that byte is, unless the text ends there; its code is lead + 256 x
// trail, as the fonts store them. Everything that walks the text works on nodes, never on bytes,
// so a trail byte is never mistaken for a letter, tab or line break.
//
// Offsets are byte offsets into the text; every range a caller passes is clipped to the text,
// and an empty one does nothing. Main thread only.
#pragma once

#include <cstdint>

#include "core/KTSTR.h"
#include "core/ktList.h"

class ktText {
 public:
  enum : uint8_t { kWrap = 0x1 };
  enum : uint8_t { kNodeOwnUV = 0x1, kNodeIcon = 0x2 };

  struct defTextNode {
    int charIndex = 0;   // byte offset of the character in the text
    uint32_t glyph = 0;  // texture of the glyph or of the icon image
    uint32_t colors[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    uint16_t code = 0;
    int bytes = 1;       // 1 or 2; an icon node: the key's byte length
    uint8_t flags = 0;   // kNode*
    float x = 0, y = 0, w = 0, h = 0;  // layout position (relative to the origin) and advance box
    float screen[4] = {0, 0, 0, 0};    // advance box on screen: hit tests
    float draw[4] = {0, 0, 0, 0};      // quad on screen: cell-sized at the node's top-left
    float cellW = 0, cellH = 0;
    float uv[4] = {0, 0, 1, 1};  // used with kNodeOwnUV
  };
  struct defTextLine {
    int firstChar = 0, firstNode = 0, chars = 0;
    float top = 0, height = 0;
  };
  struct defTextIcon {
    KTSTR key;
    uint32_t image = 0;
    float w = 0, h = 0;
    float uv[4] = {0, 0, 1, 1};
    uint32_t colors[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    uint8_t flags = 0;  // kNodeOwnUV
    virtual ~defTextIcon() = default;
  };

  kt::List<uint16_t> codeScratch;  // the codes ToCodes made, zero-terminated
  uint8_t flags = 0;
  int font = 0;
  KTSTR text;
  float origin[2] = {0, 0};
  float boxSize[2] = {0, 0};
  float cellSize[2] = {0, 0};
  float boxRect[4] = {0, 0, 0, 0};
  float clip[4] = {0, 0, 0, 0};  // relative to the origin
  float tabWidth = 0;            // 0: the next SetText takes the default
  float charSpacing = 0;
  float lineSpacing = 0;
  kt::List<int> charMap;  // per text byte: the node showing it
  kt::List<defTextNode> nodes;
  kt::List<defTextNode*> visible;
  kt::List<defTextIcon*> icons;  // owned
  kt::List<defTextLine> lines;

  ktText() = default;
  ktText(const ktText&) = delete;
  ktText& operator=(const ktText&) = delete;
  virtual ~ktText();

  // Deletes the icons; empties nodes, map, visible list and lines; text := "".
  virtual void Clear();
  // The codes of text into codeScratch (count := its characters); NULL for an empty text.
  virtual const uint16_t* ToCodes(const char* text, int* count);
  // New text (text may point into this object's own text), font and box (NULL: origin and box
  // size 0, box rect kept). Nodes that remain keep their colours, new ones are white; the icons
  // are applied to the new text. An empty text clears everything, icons included.
  virtual void SetText(const char* text, int font, const float* boxRect, bool wrap);
  // Moves the origin and every node's screen and draw rect.
  virtual void SetPos(float x, float y);
  // Places the nodes in a box of w x h (wrapped when the wrap flag is set and a line fits).
  virtual void Layout(float boxW, float boxH, bool resetClip);
  // Colours of every character; icon nodes keep theirs.
  virtual void SetColor4(const uint32_t colors[4]);
  virtual void SetColor(uint32_t color);
  // Colours of every occurrence of substring that starts and ends on a character boundary.
  virtual void SetColor4Of(const uint32_t colors[4], const char* substring);
  virtual void SetColorOf(uint32_t color, const char* substring);
  // Colours of the characters at byte offsets start .. start + count - 1 (count 0: the text's
  // length), clipped to the text; icon nodes keep theirs.
  virtual void SetRangeColor4(const uint32_t colors[4], int start, int count);
  virtual void SetRangeColor(uint32_t color, int start, int count);
  virtual void SetSpacing(float x, float y);
  virtual void SetWrap(bool wrap);
  // Clip := rect relative to the origin, or the whole box for NULL; rebuilds the visible list.
  virtual void SetClipRect(const float* rect);
  virtual float GetDefaultTabWidth();
  virtual void LoadFontSpacing();
  virtual float GetCharHeight();
  virtual float GetLineHeight();
  virtual uint32_t GetGlyph(uint16_t code, float* w, float* h);
  virtual void GetTextSize(float* w, float* h);
  virtual void GetVisibleSize(float* w, float* h);
  virtual int GetLength() const { return text.length; }
  virtual int GetCharBytes(int offset);
  virtual int GetLastCharBytes();
  virtual uint16_t GetLastCode();
  virtual bool GetCharRect(int offset, float rect[4]);
  virtual int GetLineCount() const { return lines.count; }
  // Byte offset of the visible character whose box holds the point (edges included), else -1.
  virtual int CharAtPoint(float x, float y);
  // Length of the word under the point and its first byte in *start; 0 (start untouched) when
  // no character is there.
  virtual int WordAtPoint(float x, float y, int* start);
  virtual defTextIcon* AddIconUV(const char* key, uint32_t image, float w, float h, const float uv[4]);
  virtual defTextIcon* AddIcon(const char* key, uint32_t image, float w, float h);
  // Shows one icon at its occurrences (no map change, no new layout).
  virtual void ApplyIcon(defTextIcon* icon);
  virtual void ClearIcons();
  // Shows every icon at its occurrences and lays out again when one matched.
  virtual void ApplyIcons();
  // Bytes start .. start + count - 1 (clipped to the text) := c, then SetText again.
  virtual void FillChars(char c, int start, int count);
  virtual void BuildCharMap();
  virtual void UpdateGlyphs(const uint16_t* codes, int start, int count);
  virtual void UpdateVisible();
  // One quad per visible node; blend and filter are the caller's.
  virtual void Draw();
  // Removes bytes (clipped to the text) keeping the other characters' colours.
  virtual void DeleteChars(int offset, int bytes);
  // Inserts count bytes (fewer when a zero byte comes first) at offset, keeping colours; the
  // inserted characters start white.
  virtual void InsertChars(int offset, const char* bytes, int count);
  // Spacing, text, font, box, wrap flag and node colours of another text (not tab width, icons).
  virtual void CopyFrom(const ktText& other);
  // offset in 1 .. length - 1 and shown by the same node as offset - 1.
  virtual bool IsTrailByte(int offset) const;

  // Characters in exactly n bytes of text (a lead byte at the end stands alone; a zero byte ends
  // the count).
  static int CountChars(const char* bytes, int n);

 private:
  // Byte offsets where needle occurs starting and ending on a character boundary; an empty
  // needle has none. Calls found(offset) for each, the next search one byte further.
  template <typename Found>
  void ForEachMatch(const char* needle, Found found);
  // Turns node n into the icon's node and hides the next hidden - 1 nodes.
  void ShowIcon(const defTextIcon& icon, int n, int hidden);
  int NodeOf(int offset) const { return offset >= 0 && offset < charMap.count ? charMap[offset] : -1; }
  void ResizeNodes(int count);  // new nodes white
  void LayoutLine(float boxW);
  void LayoutWrapped(float boxW);
  void StartLine(float top, int node);
};
