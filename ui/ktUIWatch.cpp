#include "ui/ktUIWatch.h"

#include "ui/ktUIMgr.h"

ktUIWatch::ktUIWatch(ktUIMgr* owner, ktUIObject* window) : window(window), owner_(owner) {
  if (owner_) {
    next = owner_->watches;
    owner_->watches = this;
  }
}

ktUIWatch::~ktUIWatch() {
  if (!owner_) return;
  // Watches end in the reverse order they began, so this is the head but for odd exits.
  for (ktUIWatch** p = &owner_->watches; *p; p = &(*p)->next) {
    if (*p == this) {
      *p = next;
      break;
    }
  }
}
