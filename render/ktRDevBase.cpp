/*
 * Implements the device-independent half of the render device: the font list, the matrix mirror
 * with its cache of derived matrices, and the draw stacks. The Store methods write world, view or
 * projection through Keep, which marks dependent cache entries stale, and the derived getters
 * rebuild an entry when it is next asked for. Draw stacks are filled by AddNode and AddSortedNode
 * through QueueNode, which records the world matrix of that moment, so the world must be stored
 * before the node is queued. The Render methods then hand the queued nodes to DrawNode, which the
 * derived device supplies.
 */
#include "render/ktRDevBase.h"

#include <cstring>

#include "core/ktLog.h"
#include "render/ktDrawStack.h"
#include "render/ktFontBase.h"
#include "render/ktRDevice.h"
#include "render/ktShader.h"
#include "render/ktShaderPass.h"

namespace {

// Pi / 180, so a 90 degree field of view becomes about 1.5708 radians.
const float kDegToRad = 0.017453292f;

// The cache entries in storage order.
const uint32_t kCacheBits[16] = {
    kMatWorldView,        kMatWorldViewInverse,       kMatWorldViewInverseTranspose,
    kMatWorldViewProjection, kMatWorldViewProjectionTranspose, kMatWorldViewProjectionInverse,
    kMatWorldViewProjectionInverseTranspose, kMatWorldInverse, kMatWorldInverseTranspose,
    kMatViewInverse,      kMatViewInverseTranspose,   kMatViewProjection,
    kMatViewProjectionInverse, kMatViewProjectionInverseTranspose, kMatProjectionInverse,
    kMatProjectionInverseTranspose};

}  // namespace

void InitTextureDesc(defTextureDesc* desc, uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                     const void* pixels, uint32_t flags, uint32_t levels, uint32_t format,
                     uint32_t usage, uint32_t pool, uint32_t word11, uint32_t word12,
                     uint32_t depth) {
  // Thirteen 4-byte words make 52. The number is fixed rather than taken from sizeof, so it
  // matches the struct only where pointers are 4 bytes wide.
  desc->size = 52;
  desc->width = width;
  desc->height = height;
  desc->bytesPerPixel = bytesPerPixel;
  desc->pixels = pixels;
  desc->flags = flags;
  desc->levels = levels;
  desc->format = format;
  desc->usage = usage;
  desc->pool = pool;
  desc->word11 = word11;
  desc->word12 = word12;
  desc->depth = depth;
}

ktRDevBase::ktRDevBase() { SetDrawStackCount(2); }

// During destruction the virtual call to ClearFonts reaches this class's own version, because the
// derived part is already gone.
ktRDevBase::~ktRDevBase() {
  ClearFonts();
  stacks.DeleteAll();
}

void ktRDevBase::Release() { ClearFonts(); }

const char* ktRDevBase::GetDeviceName() { return nullptr; }

// A null font is refused with -1 and leaves the list unchanged. Otherwise the list takes
// ownership, so the caller must not delete the font afterwards.
int ktRDevBase::AddFont(ktFontBase* font) {
  if (!font) return -1;
  font->device = this;
  return fonts.Add(font);
}

ktFontBase* ktRDevBase::GetFont(int index) {
  // The font list may be empty (the start-up font failed and the file font too).
  if (index < 0 || index >= fonts.count) return nullptr;
  return fonts[index];
}

void ktRDevBase::ClearFonts() { fonts.DeleteAll(); }

// A bad index or null text draws nothing. The length passed on is in bytes, up to the terminating
// zero.
void ktRDevBase::DrawText(int font, int x, int y, const char* text) {
  ktFontBase* f = GetFont(font);
  if (!f || !text) return;
  f->DrawText(x, y, text, static_cast<int>(strlen(text)));
}

// --- Matrix mirror ---

void ktRDevBase::Keep(KTMATRIX* matrix, const KTMATRIX& value, uint32_t dependents) {
  *matrix = value;
  // Only the valid bits are cleared and the stale matrices stay in the cache until a getter
  // overwrites them. Writing a mirror matrix without going through here would leave getters
  // returning products of the old value.
  matrixValid &= ~dependents;
}

void ktRDevBase::StoreViewIdentity() { Keep(&view, KTMATRIX(), kMatDependsOnView); }
void ktRDevBase::StoreView(const KTMATRIX* m) { Keep(&view, *m, kMatDependsOnView); }
// The product is a finished temporary before Keep assigns to view, so the old view is read in full
// first. With row vectors, m on the left acts before the existing view.
void ktRDevBase::StoreMultiplyView(const KTMATRIX* m) { Keep(&view, *m * view, kMatDependsOnView); }
void ktRDevBase::StoreWorldIdentity() { Keep(&world, KTMATRIX(), kMatDependsOnWorld); }
void ktRDevBase::StoreWorld(const KTMATRIX* m) { Keep(&world, *m, kMatDependsOnWorld); }
void ktRDevBase::StoreMultiplyWorld(const KTMATRIX* m) { Keep(&world, *m * world, kMatDependsOnWorld); }
void ktRDevBase::StoreProjection(const KTMATRIX* m) { Keep(&projection, *m, kMatDependsOnProjection); }

void ktRDevBase::StorePerspective(float fovDegrees, float aspect, float zNear, float zFar) {
  KTMATRIX p;
  MatrixPerspective(&p, fovDegrees * kDegToRad, aspect, zNear, zFar);
  Keep(&projection, p, kMatDependsOnProjection);
}

KTMATRIX* ktRDevBase::GetProjection(KTMATRIX* out) {
  *out = projection;
  return out;
}

KTMATRIX* ktRDevBase::GetWorld(KTMATRIX* out) {
  *out = world;
  return out;
}

KTMATRIX* ktRDevBase::GetView(KTMATRIX* out) {
  *out = view;
  return out;
}

// A stage outside 0 to 7 yields a default-constructed KTMATRIX instead of reading past the array.
KTMATRIX* ktRDevBase::GetTextureMatrix(KTMATRIX* out, int stage) {
  *out = (stage >= 0 && stage < 8) ? textureMatrix[stage] : KTMATRIX();
  return out;
}

// The position of the bit in kCacheBits is the index into cache. A bit left out of the table would
// fall through to entry 0 and share storage with kMatWorldView.
KTMATRIX& ktRDevBase::CacheEntry(uint32_t bit) {
  for (int i = 0; i < 16; ++i)
    if (kCacheBits[i] == bit) return cache[i];
  return cache[0];  // not reached: callers pass the bits of the table
}

// Each getter: when its bit is clear, compute from P, W, V or another cached getter, store, set
// the bit; always return a copy. Transposes come from the matching cached matrix (for 0x200 that
// is W x V x P itself, not its inverse).
#define KT_CACHED_GETTER(Name, bit, expr)        \
  KTMATRIX* ktRDevBase::Name(KTMATRIX* out) {    \
    KTMATRIX& entry = CacheEntry(bit);           \
    if (!(matrixValid & (bit))) {                \
      KTMATRIX tmp;                              \
      (void)tmp;                                 \
      entry = (expr);                            \
      matrixValid |= (bit);                      \
    }                                            \
    *out = entry;                                \
    return out;                                  \
  }

// Getters chain through each other, so a change recomputes only what it touched. After StoreWorld,
// GetWorldViewProjectionInverse finds 0x400 clear and calls GetWorldViewProjection, whose 0x100 is
// clear too; that one multiplies the new world by the view-projection, which is reused if 0x1000
// is still set because the world mask 0xFF2 does not include it.
KT_CACHED_GETTER(GetWorldView, kMatWorldView, world * view)
KT_CACHED_GETTER(GetWorldViewInverse, kMatWorldViewInverse, GetWorldView(&tmp)->Inverse())
KT_CACHED_GETTER(GetWorldViewInverseTranspose, kMatWorldViewInverseTranspose,
                 GetWorldViewInverse(&tmp)->Transpose())
KT_CACHED_GETTER(GetWorldViewProjection, kMatWorldViewProjection,
                 world * *GetViewProjection(&tmp))
KT_CACHED_GETTER(GetWorldViewProjectionTranspose, kMatWorldViewProjectionTranspose,
                 GetWorldViewProjection(&tmp)->Transpose())
KT_CACHED_GETTER(GetWorldViewProjectionInverse, kMatWorldViewProjectionInverse,
                 GetWorldViewProjection(&tmp)->Inverse())
KT_CACHED_GETTER(GetWorldViewProjectionInverseTranspose, kMatWorldViewProjectionInverseTranspose,
                 GetWorldViewProjectionInverse(&tmp)->Transpose())
KT_CACHED_GETTER(GetWorldInverse, kMatWorldInverse, world.Inverse())
KT_CACHED_GETTER(GetWorldInverseTranspose, kMatWorldInverseTranspose,
                 GetWorldInverse(&tmp)->Transpose())
KT_CACHED_GETTER(GetViewInverse, kMatViewInverse, view.Inverse())
KT_CACHED_GETTER(GetViewInverseTranspose, kMatViewInverseTranspose,
                 GetViewInverse(&tmp)->Transpose())
KT_CACHED_GETTER(GetViewProjection, kMatViewProjection, view * projection)
KT_CACHED_GETTER(GetViewProjectionInverse, kMatViewProjectionInverse,
                 GetViewProjection(&tmp)->Inverse())
KT_CACHED_GETTER(GetViewProjectionInverseTranspose, kMatViewProjectionInverseTranspose,
                 GetViewProjectionInverse(&tmp)->Transpose())
KT_CACHED_GETTER(GetProjectionInverse, kMatProjectionInverse, projection.Inverse())
KT_CACHED_GETTER(GetProjectionInverseTranspose, kMatProjectionInverseTranspose,
                 GetProjectionInverse(&tmp)->Transpose())

#undef KT_CACHED_GETTER

void ktRDevBase::Unused141() {}

// --- Draw stacks ---
// The node records and the materials that sort them are not part of this program yet, and
// nothing queues nodes; until they are, a stack holds nothing and these calls do nothing.
ktDrawStack* ktRDevBase::Stack(int stack) {
  return stack >= 0 && stack < stacks.count ? stacks[stack] : nullptr;
}

void ktRDevBase::ClearDrawStack(int stack) {
  if (ktDrawStack* s = Stack(stack)) s->Clear();
}

namespace {
// A material is opaque for the draw stacks when its first pass writes depth and does not blend
// by leaving depth writes on.
bool IsOpaque(const ktShader* shader) {
  // A shader without passes counts as not opaque, so AddNode sends it to the sorted nodes.
  if (!shader->passes.count) return false;
  uint32_t f = shader->passes[0]->flags;
  return (f & kPassDepthWrite) && !(f & kPassNoDepthWrite);
}
}  // namespace

// Null covers three cases: no current stack, a NoDraw shader, or a full stack; only the last is
// logged. A null shader is accepted.
defRenderNode* ktRDevBase::QueueNode(ktMesh* object, ktShader* shader) {
  ktDrawStack* s = Stack(currentStack);
  if (!s || (shader && (shader->flags & kShaderNoDraw))) return nullptr;
  defRenderNode* node = s->NewNode(object, shader, world);
  if (!node) Log(255, "Draw stack %d is full (%d nodes)", currentStack, ktDrawStack::kMaxNodes);
  return node;
}

void ktRDevBase::AddNode(ktMesh* object, ktShader* shader, float key) {
  defRenderNode* node = QueueNode(object, shader);
  if (!node) return;
  // Indexing without a range check is fine here, since a node from QueueNode proves that
  // currentStack is valid.
  ktDrawStack* s = stacks[currentStack];
  // The mask flag is tested before opacity, so a masked shader that also writes depth still lands
  // in the masked list. The key matters only in the last branch.
  if (!shader)
    s->opaque.Add(node);
  else if (shader->flags & kShaderMask)
    s->masked.Add(node);
  else if (IsOpaque(shader))
    s->opaque.Add(node);
  else
    s->AddSorted(node, key);
}

// Sorts the node by key even when its shader is opaque or masked, or when it has none.
void ktRDevBase::AddSortedNode(ktMesh* object, ktShader* shader, float key) {
  if (defRenderNode* node = QueueNode(object, shader)) stacks[currentStack]->AddSorted(node, key);
}

void ktRDevBase::RenderUnsorted(int stack) {
  ktDrawStack* s = Stack(stack);
  if (!s) return;
  for (int i = 0; i < s->opaque.count; ++i) DrawNode(s->opaque[i]);
  for (int i = 0; i < s->masked.count; ++i) DrawNode(s->masked[i]);
}

// Lighting and fog colour are set once before the nodes and are not restored afterwards, so later
// drawing inherits them.
void ktRDevBase::RenderSortedEx(bool lighting, int stack) {
  ktDrawStack* s = Stack(stack);
  if (!s) return;
  EnableLighting(lighting);
  SetFogColor(0);
  s->ForEachSorted([this](defRenderNode* node) { DrawNode(node); });
}

void ktRDevBase::RenderSorted(int stack) { RenderSortedEx(false, stack); }

// Sorted nodes come last, so they are drawn over the opaque and masked ones already in place.
void ktRDevBase::RenderDrawStack(int stack) {
  RenderUnsorted(stack);
  RenderSorted(stack);
}

// Updates shader parameters without drawing, and leaves the stack's lists as they are. A shader
// used by several nodes is updated once for each of them.
void ktRDevBase::PrepareDrawStack(int stack) {
  ktDrawStack* s = Stack(stack);
  if (!s) return;
  auto prepare = [this](defRenderNode* node) {
    if (node->shader) UpdateShaderParams(node->shader);
  };
  for (int i = 0; i < s->opaque.count; ++i) prepare(s->opaque[i]);
  for (int i = 0; i < s->masked.count; ++i) prepare(s->masked[i]);
  s->ForEachSorted(prepare);
}

// Existing stacks are deleted along with what was queued in them, so node pointers from before the
// call must not be kept. The current stack returns to 0 because the old index may no longer exist;
// with a count of 0, Stack finds nothing and queueing does nothing.
void ktRDevBase::SetDrawStackCount(int count) {
  stacks.DeleteAll();
  for (int i = 0; i < count; ++i) stacks.Add(new ktDrawStack);
  currentStack = 0;
}

void DrawRectFrame(const float rect[4]) {
  ktRDevBase* dev = g_RDevice.device;
  if (!dev) return;
  float x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
  // Each row is one edge as two x, y, z points. For {10, 20, 110, 70} the rows run
  // (10,20)-(110,20), (110,70)-(110,20), (110,70)-(10,70) and (10,20)-(10,70).
  const float lines[4][6] = {{x0, y0, 0, x1, y0, 0},
                             {x1, y1, 0, x1, y0, 0},
                             {x1, y1, 0, x0, y1, 0},
                             {x0, y0, 0, x0, y1, 0}};
  // Stride 0 means 12 bytes, which matches the three packed floats of each point.
  for (const auto& l : lines) dev->DrawLine(l, 2, 0, 1.0f);
}
