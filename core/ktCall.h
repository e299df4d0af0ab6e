// ktCall<Args...>: a bound {object, member function} callback, the engine's one delegate type.
// Movies call their owner through it (ktMovieCall), windows and UI managers theirs (ktUICall).
// The bound object is not owned; copying a delegate copies both fields.
#pragma once

// Invoke runs only when both the object and the function are set, so an unbound (or cleared)
// delegate is skipped wherever it is called from.
template <class... Args>
struct ktCall {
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
