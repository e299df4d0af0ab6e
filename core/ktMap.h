// Hash maps of the engine: by name ignoring ASCII case (ktIMap), by exact name (ktMap) and by
// 32-bit value (ktVMap). All share one bucket shape: a list of nodes sorted by unsigned hash,
// binary-searched before any text comparison. No map is thread-safe, and lookups write the
// scratch fields (key, hash, lastIndex): even reads need the owner's lock.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/KTSTR.h"
#include "core/ktStrUtil.h"

namespace kt {

// h = h * 33 + c over the bytes taken as signed 8-bit values, wrapping; NULL and "" hash to 0.
inline uint32_t HashName(const char* s) {
  uint32_t h = 0;
  if (s)
    for (; *s; ++s) h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*s)));
  return h;
}

template <typename T>
struct defNameNode {
  uint32_t hash;
  KTSTR key;
  T value;  // not initialised: every caller stores it at once
};

template <typename T>
struct defValueNode {
  uint32_t key;  // also its hash
  T value;
};

template <typename T>
inline uint32_t NodeHash(const defNameNode<T>* n) { return n->hash; }
template <typename T>
inline uint32_t NodeHash(const defValueNode<T>* n) { return n->key; }

// One bucket: nodes sorted by ascending hash (unsigned).
template <typename Node>
class defTableOf {
 public:
  int lastIndex = 0;
  kt::List<Node*> nodes;

  virtual ~defTableOf() {
    for (int i = nodes.count - 1; i >= 0; --i) delete nodes[i];
    nodes.SetSize(0);
  }

  // Index of a node with hash h, or -1 with *position where such a node belongs.
  int Search(uint32_t h, int* position) const {
    int n = nodes.count;
    int pos = n / 2;
    if (position) *position = pos;
    if (n == 0) return -1;
    int lo = 0, hi = n;
    for (;;) {
      int mid = pos;
      uint32_t at = NodeHash(nodes[mid]);
      if (at == h) {
        if (position) *position = mid;
        return mid;
      }
      if (mid == lo) {
        if (at < h) pos = mid + 1;
        if (position) *position = pos;
        return -1;
      }
      if (at < h)
        lo = mid;
      else
        hi = mid;
      pos = (lo + hi) / 2;
    }
  }

  // The node whose key equals key exactly, searched through the whole run of equal hashes.
  Node* Find(const char* key, uint32_t h) {
    int hit = Search(h, nullptr);
    if (hit < 0) return nullptr;
    if (!key) key = "";
    int first = hit;
    while (first > 0 && NodeHash(nodes[first - 1]) == h) --first;
    for (int i = first; i < nodes.count && NodeHash(nodes[i]) == h; ++i) {
      const char* k = nodes[i]->key.text ? nodes[i]->key.text : "";
      if (!strcmp(k, key)) {
        lastIndex = i;
        return nodes[i];
      }
    }
    return nullptr;
  }

  // A new node at its sorted place (in front of a run of equal hashes).
  Node* Insert(Node* node) {
    int position = 0;
    Search(NodeHash(node), &position);
    nodes.Add(node);  // grows by the list rule, then shift into place
    for (int i = nodes.count - 1; i > position; --i) nodes[i] = nodes[i - 1];
    nodes[position] = node;
    return node;
  }

  void RemoveAt(int index) {
    if (index < 0 || index >= nodes.count) return;
    Node* gone = nodes[index];
    for (int i = index; i < nodes.count - 1; ++i) nodes[i] = nodes[i + 1];
    --nodes.count;
    delete gone;
  }
};

// Buckets shared by the three maps.
template <typename Node>
class BucketsOf {
 public:
  typedef defTableOf<Node> Table;
  kt::List<Table*> tables;

  virtual ~BucketsOf() { Empty(); }

  // Deletes every bucket with its nodes, then makes n empty buckets.
  void SetTableSize(int n) {
    Empty();
    if (n < 1) n = 1;
    tables.SetSize(n);
    for (int i = 0; i < n; ++i) tables[i] = nullptr;
  }

 protected:
  Table*& Slot(uint32_t h) { return tables[static_cast<int>(h % static_cast<uint32_t>(tables.count))]; }
  void Empty() {
    for (int i = tables.count - 1; i >= 0; --i) delete tables[i];
    tables.SetSize(0);
  }
};

// Name -> T, ignoring ASCII case; keys are stored lower-cased.
template <typename T>
class ktIMap : public BucketsOf<defNameNode<T>> {
 public:
  typedef defNameNode<T> defNode;
  typedef defTableOf<defNode> defTable;
  KTSTR key;          // lower-cased key of the latest operation
  uint32_t hash = 0;  // its hash

  explicit ktIMap(int buckets = 17) { this->SetTableSize(buckets); }

  // The bucket of name (NULL when nothing was ever stored there); leaves the hash in `hash`.
  defTable* GetTable(const char* name) {
    Lower(name);
    return this->Slot(hash);
  }
  defNode* FindNode(const char* name) {
    defTable* t = GetTable(name);
    return t ? t->Find(Key(), hash) : nullptr;
  }
  bool Find(const char* name, T* value) {
    if (!name || !*name) return false;
    defNode* n = FindNode(name);
    if (!n) return false;
    if (value) *value = n->value;
    return true;
  }
  defNode* FindOrAdd(const char* name) {
    defTable*& t = GetTableSlot(name);
    if (!t) t = new defTable;
    if (defNode* n = t->Find(Key(), hash)) return n;
    defNode* n = new defNode;
    n->hash = hash;
    n->key = Key();
    return t->Insert(n);
  }
  void Set(const char* name, T value) { FindOrAdd(name)->value = value; }
  void Remove(const char* name) {
    defTable* t = GetTable(name);
    if (t && t->Find(Key(), hash)) t->RemoveAt(t->lastIndex);
  }

 private:
  const char* Key() const { return key.text ? key.text : ""; }
  void Lower(const char* name) {
    key = name;  // NULL or "" leaves the key empty: hashed and compared as ""
    ktStrLower(key.text);
    hash = HashName(key.text);
  }
  defTable*& GetTableSlot(const char* name) {
    Lower(name);
    return this->Slot(hash);
  }
};

// Name -> T, exact; the caller's text is hashed and compared as it stands.
template <typename T>
class ktMap : public BucketsOf<defNameNode<T>> {
 public:
  typedef defNameNode<T> defNode;
  typedef defTableOf<defNode> defTable;
  uint32_t hash = 0;  // hash of the latest key

  explicit ktMap(int buckets = 17) { this->SetTableSize(buckets); }

  defTable* GetTable(const char* name) {
    hash = HashName(name);
    return this->Slot(hash);
  }
  defNode* FindOrAdd(const char* name) {
    hash = HashName(name);
    defTable*& t = this->Slot(hash);
    if (!t) t = new defTable;
    if (defNode* n = t->Find(name, hash)) return n;
    defNode* n = new defNode;
    n->hash = hash;
    n->key = name;
    return t->Insert(n);
  }
};

// u32 -> T; the key is its own hash.
template <typename T>
class ktVMap : public BucketsOf<defValueNode<T>> {
 public:
  typedef defValueNode<T> defNode;
  typedef defTableOf<defNode> defTable;

  explicit ktVMap(int buckets = 17) { this->SetTableSize(buckets); }

  defNode* FindOrAdd(uint32_t k) {
    defTable*& t = this->Slot(k);
    if (!t) t = new defTable;
    int position = 0;
    int hit = t->Search(k, &position);
    if (hit >= 0) return t->nodes[hit];
    defNode* n = new defNode;
    n->key = k;
    return t->Insert(n);
  }
  // The node of k, or NULL.
  defNode* FindNode(uint32_t k) {
    defTable* t = this->Slot(k);
    int hit = t ? t->Search(k, nullptr) : -1;
    return hit >= 0 ? t->nodes[hit] : nullptr;
  }
};

}  // namespace kt
