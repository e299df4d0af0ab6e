// ktUIWatch: notices that a window was deleted while its events ran. A handler may delete the
// window that raised its event (or its parent); the code that raised it checks Alive() before it
// touches the window again. Watches live on the stack and are kept by the window's manager,
// which clears them in ForgetWindow; a window without an owner cannot be watched and is always
// reported alive.
#pragma once

class ktUIMgr;
class ktUIObject;

class ktUIWatch {
 public:
  ktUIWatch(ktUIMgr* owner, ktUIObject* window);
  ~ktUIWatch();
  ktUIWatch(const ktUIWatch&) = delete;
  ktUIWatch& operator=(const ktUIWatch&) = delete;

  bool Alive() const { return window != nullptr; }

  ktUIObject* window;  // NULL once deleted
  ktUIWatch* next = nullptr;

 private:
  ktUIMgr* owner_;
};
