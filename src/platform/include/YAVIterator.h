#pragma once

#include <utility>

namespace YAV {

/// Walks a sequence container of type T, front to back. The container must
/// outlive the iterator and not change while it is used.
template <typename T>
class VectorIterator {
public:
  VectorIterator(typename T::iterator start, typename T::iterator end) : m_current(start), m_end(end) {}
  explicit VectorIterator(T& container) : m_current(container.begin()), m_end(container.end()) {}

  bool hasMore() const { return m_current != m_end; }
  /// The current element; hasMore() must be true.
  typename T::value_type peekNext() const { return *m_current; }
  /// The current element, then advances; hasMore() must be true.
  typename T::value_type next() { return *m_current++; }
  void moveNext() { ++m_current; }

private:
  typename T::iterator m_current;
  typename T::iterator m_end;
};

/// Walks an associative container of type T in ascending key order.
template <typename T>
class MapIterator {
public:
  MapIterator(typename T::iterator start, typename T::iterator end) : m_current(start), m_end(end) {}
  explicit MapIterator(T& container) : m_current(container.begin()), m_end(container.end()) {}

  bool hasMore() const { return m_current != m_end; }
  typename T::key_type peekNextKey() const { return m_current->first; }
  typename T::mapped_type peekNextValue() const { return m_current->second; }
  /// The current entry (key and value), then advances; hasMore() must be true.
  std::pair<typename T::key_type, typename T::mapped_type> next() {
    auto entry = std::make_pair(m_current->first, m_current->second);
    ++m_current;
    return entry;
  }
  void moveNext() { ++m_current; }

private:
  typename T::iterator m_current;
  typename T::iterator m_end;
};

}  // namespace YAV
