#pragma once

// Ids of widgets named by a prefix and a label, and optionally a number, joined on the stack
// when they fit (a steady frame allocates nothing for them).

#include <charconv>
#include <string>
#include <string_view>

#include "ui/core/core.h"

namespace torlen {

inline WidgetId joinedWidgetId(const UiContext& ctx, std::string_view prefix,
                               std::string_view label, const std::int64_t* number = nullptr) {
  char small[160];
  std::string big;
  char* out = small;
  const std::size_t need = prefix.size() + label.size() + 21;
  if (need > sizeof small) {
    big.resize(need);
    out = big.data();
  }
  char* p = std::copy(prefix.begin(), prefix.end(), out);
  p = std::copy(label.begin(), label.end(), p);
  if (number) p = std::to_chars(p, out + need, *number).ptr;
  return widgetId(ctx, std::string_view(out, static_cast<std::size_t>(p - out)));
}

}  // namespace torlen
