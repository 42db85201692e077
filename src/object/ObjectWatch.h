#pragma once

namespace KRO {

class Object;

namespace detail {

/// Watches one object for the length of a call into plug-in code. That code
/// may delete the object (a component that deletes itself, a controller
/// that takes its own class out of its sub-frame, a handler that removes the
/// window and with it the sub-frame), so the library reads the object after
/// the call only while alive() holds. ~Object marks the watches of the
/// object it ends; a class whose destructor runs plug-in code (SubFrame)
/// marks them as it begins. The watches form a stack on the
/// caller's stack frames and allocate nothing; like the objects they watch,
/// they belong to the GUI thread.
class ObjectWatch {
public:
  explicit ObjectWatch(const Object& who) noexcept : m_who(&who), m_alive(true), m_ended(false), m_outer(innermost) {
    innermost = this;
  }
  ~ObjectWatch() { innermost = m_outer; }
  ObjectWatch(const ObjectWatch&) = delete;  // a link of the stack
  ObjectWatch& operator=(const ObjectWatch&) = delete;

  bool alive() const noexcept { return m_alive; }
  /// Whether the object, a function plugin, was given end() meanwhile.
  bool ended() const noexcept { return m_ended; }

  /// Every watch of `who`: it is gone.
  static void objectGone(const Object* who) noexcept {
    for (ObjectWatch* watch = innermost; watch != nullptr; watch = watch->m_outer)
      if (watch->m_who == who) watch->m_alive = false;
  }

  /// Every watch of `who`: the function plugin had end(), whether or not it
  /// is still there.
  static void pluginEnded(const Object* who) noexcept {
    for (ObjectWatch* watch = innermost; watch != nullptr; watch = watch->m_outer)
      if (watch->m_who == who) watch->m_ended = true;
  }

private:
  static ObjectWatch* innermost;

  const Object* m_who;
  bool m_alive;
  bool m_ended;
  ObjectWatch* m_outer;
};

}  // namespace detail
}  // namespace KRO
