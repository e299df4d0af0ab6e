// ktRegister: type names (exact) -> factory functions. The force, emitter and widget registers
// derive from it and fix the factory's signature.
#pragma once

#include "core/ktMap.h"

class ktRegister {
 public:
  kt::List<char*> names;           // heap copies of every registered name, in order
  kt::ktMap<void*> factories{17};  // name -> factory

  ktRegister() = default;
  ktRegister(const ktRegister&) = delete;
  ktRegister& operator=(const ktRegister&) = delete;
  ~ktRegister();

  // A second registration of a name replaces its factory; every call keeps a copy of the name.
  void Register(const char* name, void* factory);
  // The factory registered under name (exact), or NULL.
  void* Lookup(const char* name);
};
