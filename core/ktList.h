// kt::List<T>: the engine's growable array.
//
// Growth is part of the contract (callers and tests rely on the capacities): Add doubles from 16,
// SetSize and Resize allocate exactly what is asked. Elements are plain memory: freeing the
// array runs no element destructor beyond what delete[] does, and a list of pointers owns what
// they point at only when its owner calls DeleteAll or FreeAll.
#pragma once

#include <new>

namespace kt {

template <typename T>
class List {
 public:
  T* data = nullptr;
  int count = 0;
  int capacity = 0;

  List() = default;
  List(const List& other) { *this = other; }
  virtual ~List() { Free(); }

  // Appends value; returns its index.
  int Add(const T& value) {
    if (count == capacity) {
      T copy = value;  // value may live in our own array
      Resize(capacity ? capacity * 2 : 16);
      data[count] = copy;
    } else {
      data[count] = value;
    }
    return count++;
  }

  // Appends value unless an equal element is already there.
  void AddUnique(const T& value) {
    if (Find(value) < 0) Add(value);
  }

  // Index of the first element equal to value, or -1.
  int Find(const T& value) const {
    for (int i = 0; i < count; ++i)
      if (data[i] == value) return i;
    return -1;
  }

  // Removes the first element equal to value, keeping the order of the rest.
  void Remove(const T& value) {
    int i = Find(value);
    if (i < 0) return;
    for (--count; i < count; ++i) data[i] = data[i + 1];
  }

  // Sets count to n, growing to exactly n when needed; 0 frees the array. A negative n (counts
  // read from files arrive here) is taken as 0.
  void SetSize(int n) {
    if (n <= 0) {
      Free();
      return;
    }
    if (n > capacity) Resize(n);
    count = n;
  }

  // Reallocates to capacity n (n > 0 and n >= count), keeping the elements.
  void Resize(int n) {
    if (n <= 0) return;
    T* fresh = new T[n];
    int keep = count < n ? count : n;
    for (int i = 0; i < keep; ++i) fresh[i] = data[i];
    delete[] data;
    data = fresh;
    capacity = n;
    if (count > n) count = n;
  }

  List& operator=(const List& other) {
    if (this == &other) return *this;
    SetSize(other.count);
    for (int i = 0; i < other.count; ++i) data[i] = other.data[i];
    return *this;
  }

  T& operator[](int i) { return data[i]; }
  const T& operator[](int i) const { return data[i]; }

  // For lists of pointers to objects with a virtual destructor: deletes each non-NULL element,
  // last to first, then frees the array.
  void DeleteAll() {
    for (int i = count - 1; i >= 0; --i) {
      if (data[i]) {
        delete data[i];
        data[i] = nullptr;
      }
    }
    Free();
  }

  // For lists of pointers to plain heap blocks: frees each non-NULL element, last to first,
  // with the global deallocation operator (blocks come from ::operator new), then frees the array.
  void FreeAll() {
    for (int i = count - 1; i >= 0; --i) {
      if (data[i]) {
        ::operator delete(static_cast<void*>(data[i]));
        data[i] = nullptr;
      }
    }
    Free();
  }

 private:
  void Free() {
    delete[] data;
    data = nullptr;
    count = 0;
    capacity = 0;
  }
};

}  // namespace kt
