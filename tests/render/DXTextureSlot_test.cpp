// The texture-handle table: handle 0 stays empty, freed handles come back last-freed first, and
// releasing what is not there changes nothing.
#include <gtest/gtest.h>

#include <thread>

#include "render/DXTexture.h"
#include "render/DXTextureSlot.h"

namespace {

// Checks the handle order of the slot table: after 2 and then 3 are removed, the next inserts give
// 3, 2 and, with no freed handle left, 5. Later tests send Remove and Get handles that name no
// texture, empty the table with Clear, and insert and remove from two threads at once.
TEST(DXTextureSlotHandles, FirstIsOneAndFreedHandlesReturnLastFreedFirst) {
  DXTextureSlot slot(nullptr);
  EXPECT_EQ(slot.Insert(new DXTexture(nullptr)), 1);
  EXPECT_EQ(slot.Insert(new DXTexture(nullptr)), 2);
  EXPECT_EQ(slot.Insert(new DXTexture(nullptr)), 3);
  EXPECT_EQ(slot.Insert(new DXTexture(nullptr)), 4);
  slot.Remove(2);
  slot.Remove(3);
  EXPECT_EQ(slot.Insert(new DXTexture(nullptr)), 3);
  EXPECT_EQ(slot.Insert(new DXTexture(nullptr)), 2);
  EXPECT_EQ(slot.Insert(new DXTexture(nullptr)), 5);
  EXPECT_EQ(slot.Count(), 5);
}

TEST(DXTextureSlotHandles, RemovingNothingChangesNothing) {
  DXTextureSlot slot(nullptr);
  slot.Insert(new DXTexture(nullptr));
  // The list covers the reserved entry, a negative handle, one past the end, then the single live
  // handle; only that one may reach the freed list.
  for (int handle : {0, -1, 7, 1, 1}) slot.Remove(handle);  // 1 twice: the second is a no-op
  EXPECT_EQ(slot.Count(), 0);
  EXPECT_EQ(slot.freed.count, 1) << "a handle freed twice would be handed out twice";
  EXPECT_EQ(slot.Insert(new DXTexture(nullptr)), 1);
  EXPECT_EQ(slot.Insert(new DXTexture(nullptr)), 2);
  EXPECT_EQ(slot.Get(0), nullptr);
  EXPECT_EQ(slot.Get(-3), nullptr);
  EXPECT_EQ(slot.Get(99), nullptr) << "a handle outside the table names nothing";
  slot.Clear();
  EXPECT_EQ(slot.textures.count, 1) << "Clear keeps the reserved entry 0";
  EXPECT_EQ(slot.Insert(new DXTexture(nullptr)), 1);
}

TEST(DXTextureSlotHandles, HandlesFromTwoThreadsNeverCollide) {
  DXTextureSlot slot(nullptr);
  const int kEach = 500;
  auto work = [&slot] {
    for (int i = 0; i < kEach; ++i) {
      int h = slot.Insert(new DXTexture(nullptr));
      // Odd i gives its handle back at once, so freed handles are reused while the other thread
      // inserts; each thread keeps 250 of 500.
      if (i % 2) slot.Remove(h);
    }
  };
  std::thread a(work), b(work);
  a.join();
  b.join();
  EXPECT_EQ(slot.Count(), kEach);  // half of each thread's handles stay
}

}  // namespace
