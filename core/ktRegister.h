// ktRegister<Factory>: type names (exact) -> factory functions of one signature. The force,
// emitter and widget registers derive from it, each with its own factory type: forces and
// emitters take no argument, widgets their owning UI manager.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>

#include "core/ktMap.h"

template <typename Factory>
class ktRegister {
 public:
  // One line of a register's table of types.
  struct Row {
    const char* name;
    Factory factory;
  };

  kt::List<char*> names;              // heap copies of every registered name, in order
  kt::ktMap<Factory> factories{17};  // name -> factory

  ktRegister() = default;
  ktRegister(const ktRegister&) = delete;
  ktRegister& operator=(const ktRegister&) = delete;
  ~ktRegister() { Clear(); }

  // A second registration of a name replaces its factory; every call keeps a copy of the name.
  void Register(const char* name, Factory factory) {
    factories.FindOrAdd(name)->value = factory;
    size_t n = name ? strlen(name) + 1 : 1;
    char* copy = static_cast<char*>(::operator new(n));
    memcpy(copy, name ? name : "", n);
    names.Add(copy);
  }
  // Every row of a table, in its order.
  template <size_t N>
  void Register(const Row (&rows)[N]) {
    for (const Row& row : rows) Register(row.name, row.factory);
  }

  // The factory registered under name (exact), or NULL (also for a NULL name).
  Factory Lookup(const char* name) {
    if (!name) return nullptr;
    typename kt::ktMap<Factory>::defTable* t = factories.GetTable(name);
    if (!t) return nullptr;
    typename kt::ktMap<Factory>::defNode* n = t->Find(name, factories.hash);
    return n ? n->value : nullptr;
  }

  // A new object from name's factory, or NULL when name has none.
  template <class... Args>
  auto Create(const char* name, Args... args) -> decltype(Factory()(args...)) {
    Factory factory = Lookup(name);
    if (!factory) return {};
    return factory(args...);
  }

  // A factory for registers whose factories take no argument: a new T with its defaults.
  template <class T, class F = Factory>
  static auto Make() -> decltype(F()()) {
    return new T;
  }

  // Forgets every name: the buckets' tables go, then the names, last to first.
  void Clear() {
    factories.SetTableSize(17);
    names.FreeAll();
  }
};
