// Replaces the global allocation operators of the program that includes it (once) with ones
// that count calls while g_countNew is on. Left out under AddressSanitizer, which must see
// every allocation through its own operators; KT_COUNTING_NEW says whether counting works.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

inline std::atomic<bool> g_countNew{false};
inline std::atomic<long> g_newCount{0};

#if !defined(__SANITIZE_ADDRESS__)
#define KT_COUNTING_NEW 1
// The replacements pair malloc with free; GCC cannot see that through inlining and warns.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
  if (g_countNew) ++g_newCount;
  void* p = malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
#endif
