// Draw stacks on the recording device: the order nodes are drawn in, what each node keeps, and
// the limits of one frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "render/ktDrawStack.h"
#include "render/ktShader.h"
#include "render/ktShaderPass.h"
#include "render/mesh/ktMesh.h"
#include "tests/render/RecordingDevice.h"
#include "tests/support/LogCapture.h"

namespace {

// Records which object each DrawNode draws (by mesh name) and with which world matrix.
class StackDevice : public RecordingDevice {
 public:
  // The two lists grow together, one entry per DrawNode call, so index i of both describes the
  // same draw.
  std::vector<std::string> drawn;
  std::vector<float> worldX;
  void DrawNode(defRenderNode* node) override {
    // A node without an object or with an unnamed mesh is recorded as "?", because a std::string
    // cannot be built from a null pointer.
    drawn.push_back(node->object && node->object->name.text ? node->object->name.text : "?");
    worldX.push_back(node->world[12]);
    RecordingDevice::DrawNode(node);
  }
};

// One-pass material. AddNode takes only the raw pointer, so the caller must hold the returned
// owner until the last render.
std::unique_ptr<ktShader> Material(uint32_t passFlags, uint32_t shaderFlags = 0) {
  auto s = std::make_unique<ktShader>(nullptr, "m");
  auto* pass = new ktShaderPass;
  pass->flags = passFlags;
  s->passes.Add(pass);
  s->flags = shaderFlags;
  return s;
}

struct Meshes {
  // Growing the vector moves only the unique_ptrs, so mesh pointers handed out earlier stay valid.
  std::vector<std::unique_ptr<ktMesh>> all;
  ktMesh* operator()(const char* name) {
    all.push_back(std::make_unique<ktMesh>());
    all.back()->name = name;
    return all.back().get();
  }
};

KTMATRIX Translation(float x) {
  KTMATRIX m;
  m[12] = x;
  return m;
}

TEST(ktDrawStack, OpaqueThenMaskedThenSortedByKey) {
  StackDevice d;
  Meshes mesh;
  auto blended = Material(kPassBlend);
  auto opaque = Material(kPassDepthWrite);
  auto noWrite = Material(kPassDepthWrite | kPassNoDepthWrite);  // not opaque
  auto masked = Material(kPassBlend, kShaderMask);
  d.AddNode(mesh("k5"), blended.get(), 5);
  d.AddNode(mesh("k1"), blended.get(), 1);
  d.AddNode(mesh("k3a"), noWrite.get(), 3);
  d.AddNode(mesh("mask"), masked.get(), 0);
  d.AddNode(mesh("k3b"), blended.get(), 3);
  d.AddNode(mesh("plain"), nullptr, 9);
  d.AddNode(mesh("opaque"), opaque.get(), 100);
  d.calls.clear();
  d.RenderDrawStack(0);
  // Keys count only in the sorted part: opaque with key 100 still comes before mask with key 0.
  // There the keys run 1, 3, 3, 5, and the tie stays in the order added, k3a before k3b.
  EXPECT_EQ(d.drawn, (std::vector<std::string>{"plain", "opaque", "mask", "k1", "k3a", "k3b", "k5"}));
  // Lighting off and the fog colour cleared between the unsorted and the sorted half.
  ASSERT_GE(d.calls.size(), 5u);
  EXPECT_EQ(d.calls[3], "EnableLighting 0");
  EXPECT_EQ(d.calls[4], "SetFogColor 00000000");

  d.drawn.clear();
  // Rendering does not use the lists up; the same nodes can be drawn again until ClearDrawStack.
  d.RenderUnsorted(0);
  EXPECT_EQ(d.drawn, (std::vector<std::string>{"plain", "opaque", "mask"}));
  d.drawn.clear();
  d.ClearDrawStack(0);
  d.RenderDrawStack(0);
  EXPECT_TRUE(d.drawn.empty());
}

TEST(ktDrawStack, NoDrawIsNotQueuedAndEveryNodeKeepsItsWorld) {
  StackDevice d;
  Meshes mesh;
  auto hidden = Material(kPassBlend, kShaderNoDraw);
  auto shared = Material(kPassBlend);
  d.AddNode(mesh("hidden"), hidden.get(), 0);
  d.AddSortedNode(mesh("hidden2"), hidden.get(), 0);
  EXPECT_EQ(d.stacks[0]->nodes.count, 0);
  KTMATRIX w = Translation(1);
  d.SetWorld(&w);
  d.AddNode(mesh("a"), shared.get(), 1);
  w = Translation(2);
  d.SetWorld(&w);
  d.AddNode(mesh("b"), shared.get(), 2);
  d.AddSortedNode(mesh("c"), nullptr, 0);  // sorted even without a material
  w = Translation(3);
  // Set after all the adds, so a 3 in worldX would mean that nodes read the device's matrix at
  // draw time. c and b were added under 2 and a under 1, which gives 2, 1, 2 in key order.
  d.SetWorld(&w);
  d.RenderDrawStack(0);
  EXPECT_EQ(d.drawn, (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(d.worldX, (std::vector<float>{2, 1, 2}));
}

TEST(ktDrawStack, FrameLimitsDropFurtherNodes) {
  StackDevice d;
  Meshes mesh;
  ktMesh* m = mesh("m");
  auto blended = Material(kPassBlend);
  for (int i = 0; i < ktDrawStack::kMaxSorted + 1; ++i) d.AddNode(m, blended.get(), float(i));
  EXPECT_EQ(d.stacks[0]->SortedCount(), 2048);
  d.RenderSorted(0);
  EXPECT_EQ(d.drawn.size(), 2048u);

  LogCapture log;
  defRenderNode* first = &d.stacks[0]->nodes[0];
  for (int i = 0; i < 3000; ++i) d.AddNode(m, nullptr, 0);  // opaque list past 4096 nodes
  EXPECT_EQ(d.stacks[0]->nodes.count, ktDrawStack::kMaxNodes);
  // All 2049 blended nodes hold a slot, even the one the sorted list turned down, so 4096 - 2049 =
  // 2047 of the 3000 opaque adds fit.
  EXPECT_EQ(d.stacks[0]->opaque.count, ktDrawStack::kMaxNodes - 2049);
  EXPECT_EQ(&d.stacks[0]->nodes[0], first);  // nodes never moved under the lists
  EXPECT_NE(log.Texts().find("is full"), std::string::npos);
}

TEST(ktDrawStack, StacksByIndexAndPrepare) {
  StackDevice d;
  Meshes mesh;
  auto blended = Material(kPassBlend);
  d.SetDrawStackCount(3);
  // currentStack picks the stack that AddNode fills, here the last of three.
  d.currentStack = 2;
  d.AddNode(mesh("x"), blended.get(), 0);
  d.AddNode(mesh("y"), nullptr, 0);
  d.RenderDrawStack(0);
  d.RenderDrawStack(7);  // out of range: nothing
  EXPECT_TRUE(d.drawn.empty());
  d.calls.clear();
  d.PrepareDrawStack(2);
  // Two nodes are queued but only x has a material, so one update is expected.
  EXPECT_EQ(d.Calls("UpdateShaderParams").size(), 1u);
  d.RenderDrawStack(2);
  EXPECT_EQ(d.drawn, (std::vector<std::string>{"y", "x"}));
}

}  // namespace
