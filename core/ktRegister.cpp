/*
 * Maps type names to factory pointers and keeps a heap copy of each registered name; registering a
 * name again replaces its factory but still adds another copy to the list.
 */
#include "core/ktRegister.h"

#include <cstring>
#include <new>

ktRegister::~ktRegister() {
  factories.SetTableSize(17);
  names.FreeAll();
}

void ktRegister::Register(const char* name, void* factory) {
  factories.FindOrAdd(name)->value = factory;
  size_t n = name ? strlen(name) + 1 : 1;
  char* copy = static_cast<char*>(::operator new(n));
  memcpy(copy, name ? name : "", n);
  names.Add(copy);
}

void* ktRegister::Lookup(const char* name) {
  kt::ktMap<void*>::defTable* t = factories.GetTable(name);
  if (!t) return nullptr;
  kt::ktMap<void*>::defNode* n = t->Find(name, factories.hash);
  return n ? n->value : nullptr;
}
