/*
 * Keeps a fixed table of resources keyed by numeric type and id, and uses the address of a table
 * entry as the resource handle. RegisterResource fills entries under a lock, while look-ups take
 * none and scan only the entries g_count covers. Entries are never removed or moved, so a handle
 * from FindResourceA stays usable.
 */
#include "platform/win32/resources.h"

#include <atomic>
#include <mutex>

namespace {

struct Resource {
  ULONG_PTR type;
  ULONG_PTR id;
  std::atomic<const void*> bytes;
  std::atomic<DWORD> size;
};

// Constant-initialised and trivially destructible: usable before and after main.
const int kMaxResources = 64;
Resource g_table[kMaxResources];
std::atomic<int> g_count{0};
std::mutex g_registerLock;
char g_moduleTag;

}  // namespace

HMODULE GetModuleHandleA(LPCSTR moduleName) {
  return moduleName ? nullptr : reinterpret_cast<HMODULE>(&g_moduleTag);
}

HRSRC FindResourceA(HMODULE, LPCSTR name, LPCSTR type) {
  // MAKEINTRESOURCEA(10) passes because 10 >> 16 is 0; a pointer value of 65536 or more does not,
  // and its text is never read.
  if (!IS_INTRESOURCE(name) || !IS_INTRESOURCE(type)) return nullptr;
  ULONG_PTR id = reinterpret_cast<ULONG_PTR>(name), kind = reinterpret_cast<ULONG_PTR>(type);
  int n = g_count.load(std::memory_order_acquire);
  for (int i = 0; i < n; ++i)
    if (g_table[i].type == kind && g_table[i].id == id) return reinterpret_cast<HRSRC>(&g_table[i]);
  return nullptr;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  if (!resource) return nullptr;
  const void* bytes = reinterpret_cast<Resource*>(resource)->bytes.load(std::memory_order_acquire);
  return reinterpret_cast<HGLOBAL>(const_cast<void*>(bytes));
}

LPVOID LockResource(HGLOBAL loaded) { return loaded; }

DWORD SizeofResource(HMODULE, HRSRC resource) {
  return resource ? reinterpret_cast<Resource*>(resource)->size.load(std::memory_order_acquire) : 0;
}

namespace ktwin32 {
bool RegisterResource(LPCSTR type, LPCSTR id, const void* bytes, DWORD size) {
  if (!IS_INTRESOURCE(type) || !IS_INTRESOURCE(id)) return false;
  std::lock_guard<std::mutex> hold(g_registerLock);
  ULONG_PTR kind = reinterpret_cast<ULONG_PTR>(type), number = reinterpret_cast<ULONG_PTR>(id);
  int n = g_count.load(std::memory_order_relaxed);
  Resource* slot = nullptr;
  for (int i = 0; i < n && !slot; ++i)
    if (g_table[i].type == kind && g_table[i].id == number) slot = &g_table[i];
  if (!slot) {
    // Reached only for a new pair, so a full table still accepts a replacement.
    if (n == kMaxResources) return false;
    slot = &g_table[n];
    slot->type = kind;
    slot->id = number;
  }
  slot->size.store(size, std::memory_order_release);
  slot->bytes.store(bytes, std::memory_order_release);
  // Published last: the release store pairs with the acquire load in FindResourceA, so a reader
  // that sees the new count also sees the finished entry.
  if (slot == &g_table[n]) g_count.store(n + 1, std::memory_order_release);
  return true;
}
}  // namespace ktwin32
