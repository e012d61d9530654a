#pragma once

#include <stdexcept>
#include <string>

namespace torlen {

// Every error carries one line in plain words; the command that called the
// failing operation puts it after its own words in the status line. These are
// the only exception types code under src/ raises (besides std::bad_alloc).

// A value, argument or file content that cannot be used.
struct ValueError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A damaged or foreign file of the program's own formats; the message is
// already a fragment of a user sentence ("it is not a project file").
struct FileFormatError : ValueError {
  using ValueError::ValueError;
};

// An index or position outside the sequence it addresses.
struct IndexError : ValueError {
  using ValueError::ValueError;
};

// A key that a record or table must hold and does not ("key not found: tool").
struct KeyError : ValueError {
  using ValueError::ValueError;
};

// A count, size or sum too large for the type or limit that holds it.
struct OverflowError : ValueError {
  using ValueError::ValueError;
};

// Text that is not JSON, or JSON past what a reader takes (too deep, too many
// values); the message has no prefix of the JSON library.
struct JsonParseError : ValueError {
  using ValueError::ValueError;
};

// Ends a stopped operation, with the message "stopped".
struct OpStopped : ValueError {
  OpStopped() : ValueError("stopped") {}
};

// A file or device that could not be read or written.
struct IOError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The operating system refused a request (a window, a library, a process). osCode is the
// system's own error number, 0 when it gave none.
struct OSError : std::runtime_error {
  explicit OSError(const std::string& message, int code = 0)
      : std::runtime_error(message), osCode(code) {}
  int osCode;
};

}  // namespace torlen
