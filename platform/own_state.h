// A platform's own state inside the records the core keeps for it: the
// state of a directory search in a FindRecord, the identity of a file in a
// FileIdentity. The core only holds the records; each platform reaches
// its own type in them through these, never by a cast of its own.
#pragma once

#include "platform/platform.h"

namespace platform {

namespace own_state {

template <class T, class Record>
constexpr bool fits = sizeof(T) <= sizeof(Record::storage) && alignof(T) <= alignof(Record);

template <class T, class Record>
T& in(Record& record) {
  static_assert(fits<T, Record>, "the platform's state does not fit the record");
  return *__builtin_launder(reinterpret_cast<T*>(record.storage));
}

template <class T, class Record>
const T& in(const Record& record) {
  static_assert(fits<T, Record>, "the platform's state does not fit the record");
  return *__builtin_launder(reinterpret_cast<const T*>(record.storage));
}

}  // namespace own_state

// A platform's own search state S in a record.
template <class S>
S& search_state(FindRecord& record) {
  return own_state::in<S>(record);
}
template <class S>
const S& search_state(const FindRecord& record) {
  return own_state::in<S>(record);
}

// A platform's own identity I of a file in an identity record.
template <class I>
I& identity_state(FileIdentity& identity) {
  return own_state::in<I>(identity);
}
template <class I>
const I& identity_state(const FileIdentity& identity) {
  return own_state::in<I>(identity);
}

}  // namespace platform
