// ktDrawStack: the objects (meshes with their material) queued for one frame, drawn later in a
// fixed order: opaque materials, then masked ones, then the rest by a caller's key (ascending,
// equal keys in queuing order). The device base (ktRDevBase) owns the stacks and implements
// the queuing and rendering slots over them. Main thread only.
#pragma once

#include <cstdint>

#include "core/ktList.h"
#include "core/ktMath.h"

class ktMesh;
class ktShader;

// One queued object. Every node keeps the world matrix current when it was queued.
struct defRenderNode {
  ktShader* shader = nullptr;  // null: drawn with the device's plain material
  ktMesh* object = nullptr;
  KTMATRIX world;              // identity until queued
};

class ktDrawStack {
 public:
  // Nodes are stored in place and the lists point into them, so the node list never grows
  // past what it reserved: further nodes of a frame are refused.
  static constexpr int kMaxNodes = 4096;
  static constexpr int kMaxSorted = 2048;

  kt::List<defRenderNode> nodes;
  kt::List<defRenderNode*> opaque;
  kt::List<defRenderNode*> masked;

  ktDrawStack();
  ktDrawStack(const ktDrawStack&) = delete;
  ktDrawStack& operator=(const ktDrawStack&) = delete;
  virtual ~ktDrawStack() = default;

  // Empties every list and the sorted pool.
  void Clear();
  // A new node at the end of the node list; null (nothing queued) when the stack is full.
  defRenderNode* NewNode(ktMesh* object, ktShader* shader, const KTMATRIX& world);
  // Enters node by key; false (not entered) once the sorted pool is used up.
  bool AddSorted(defRenderNode* node, float key);
  // The sorted nodes from head to tail.
  int SortedCount() const { return used; }
  template <typename F>
  void ForEachSorted(F&& f) {
    for (int e = head; e >= 0; e = pool[e].next) f(pool[e].node);
  }

 private:
  struct Entry {
    defRenderNode* node;
    float key;
    int prev, next;
  };
  Entry pool[kMaxSorted];
  int used = 0;
  int head = -1, tail = -1;
};
