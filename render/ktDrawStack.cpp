#include "render/ktDrawStack.h"

ktDrawStack::ktDrawStack() { nodes.Resize(kMaxNodes); }

void ktDrawStack::Clear() {
  nodes.count = 0;  // the reserved storage stays, so nodes never move
  opaque.count = 0;
  masked.count = 0;
  used = 0;
  head = tail = -1;
}

defRenderNode* ktDrawStack::NewNode(ktMesh* object, ktShader* shader, const KTMATRIX& world) {
  if (nodes.count >= kMaxNodes) return nullptr;
  defRenderNode node;
  node.object = object;
  node.shader = shader;
  node.world = world;
  return &nodes[nodes.Add(node)];
}

bool ktDrawStack::AddSorted(defRenderNode* node, float key) {
  if (used >= kMaxSorted) return false;
  int e = used++;
  pool[e] = {node, key, -1, -1};
  int after = tail;  // the new entry goes in front of the first greater key, else at the tail
  for (int i = head; i >= 0; i = pool[i].next) {
    if (pool[i].key > key) {
      after = pool[i].prev;
      break;
    }
  }
  pool[e].prev = after;
  pool[e].next = after >= 0 ? pool[after].next : head;
  if (after >= 0) pool[after].next = e;
  else head = e;
  if (pool[e].next >= 0) pool[pool[e].next].prev = e;
  else tail = e;
  return true;
}
