// ktUICall: how a window or a UI manager calls back into whoever owns it (the application's
// command handler, its drawing hooked into a window, a widget reacting to one of its parts).
// A bound {object, member function}; the bound object is not owned.
#pragma once

class ktUIWin;

// One form per argument list. Invoke runs only when both the object and the function are set,
// so an unbound (or cleared) delegate is skipped wherever it is called from.
template <class... Args>
struct ktUICallOf {
  void* object = nullptr;
  void (*function)(void* object, Args... args) = nullptr;

  bool IsSet() const { return object && function; }
  void Invoke(Args... args) const {
    if (IsSet()) function(object, args...);
  }
  // Calls target->Method(args...).
  template <class T, void (T::*Method)(Args...)>
  void Bind(T* target) {
    object = target;
    function = [](void* o, Args... a) { (static_cast<T*>(o)->*Method)(a...); };
  }
  void Clear() {
    object = nullptr;
    function = nullptr;
  }
};

// (window): draw hooks, window events, the manager's event hooks, KillFocusCall, PopupCall.
typedef ktUICallOf<ktUIWin*> ktUICall;
// (window, script line index): the manager's CreateCall.
typedef ktUICallOf<ktUIWin*, int> ktUILineCall;
