#pragma once

// The bound on the points one import may make. Files read in a few kilobytes can ask for
// billions of points (a zigzag spline, one vertex list shared by a million shapes); past the
// bound the import fails with one line rather than run out of memory.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/errors.h"

namespace torlen {

inline constexpr std::int64_t kMaxImportPoints = 50'000'000;

// "50,000,000".
inline std::string groupedDigits(std::int64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  const std::size_t sign = digits[0] == '-' ? 1 : 0;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > sign && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

class PointBudget {
 public:
  // subject names the file in the message: "the drawing", "the project".
  PointBudget(std::int64_t limit, std::string_view subject)
      : left_(limit), limit_(limit), subject_(subject) {}

  // Counts n more points; ValueError "<subject> is too detailed to import: more than <limit>
  // points" once the count passes the limit.
  void take(std::int64_t n) {
    if (n > left_) {
      throw ValueError(std::string(subject_) + " is too detailed to import: more than " +
                       groupedDigits(limit_) + " points");
    }
    left_ -= n;
  }

 private:
  std::int64_t left_;
  std::int64_t limit_;
  std::string_view subject_;
};

}  // namespace torlen
