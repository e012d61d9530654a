#pragma once

#include <ostream>

#include "ui/texteditor/texteditor.h"

namespace torlen {

// Positions in test messages as (line, column).
inline void PrintTo(const TextPos& p, std::ostream* out) {
  *out << "(" << p.line << ", " << p.column << ")";
}

}  // namespace torlen
