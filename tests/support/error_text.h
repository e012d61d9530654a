#pragma once

#include <string>

#include "base/errors.h"

namespace torlen::test {

// The message of the ValueError that f raises, or "no error".
template <class F>
std::string valueErrorOf(F&& f) {
  try {
    f();
  } catch (const ValueError& e) {
    return e.what();
  }
  return "no error";
}

// The message of the IOError that f raises, or "no error".
template <class F>
std::string ioErrorOf(F&& f) {
  try {
    f();
  } catch (const IOError& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace torlen::test
