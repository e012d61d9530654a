#include "base/version.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace torlen {

namespace {

std::vector<std::string_view> dotParts(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digit strings compare by value without converting (no overflow); else text order.
int comparePart(std::string_view a, std::string_view b) {
  if (allDigits(a) && allDigits(b)) {
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  }
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The numbered release part: a missing or non-numeric part counts as 0.
std::string_view releaseNumber(const std::vector<std::string_view>& parts, std::size_t i) {
  if (i >= parts.size() || !allDigits(parts[i])) return "0";
  return parts[i];
}

}  // namespace

std::string versionLabel(std::string_view version) {
  const std::size_t dash = version.find('-');
  if (dash == std::string_view::npos) return std::string(version);
  std::string suffix(version.substr(dash + 1));
  std::replace(suffix.begin(), suffix.end(), '.', ' ');
  if (suffix.starts_with("rc")) suffix.replace(0, 2, "RC");
  return std::string(version.substr(0, dash)) + " " + suffix;
}

int compareVersions(std::string_view a, std::string_view b) {
  const std::size_t dashA = a.find('-'), dashB = b.find('-');
  const std::vector<std::string_view> pa = dotParts(a.substr(0, dashA));
  const std::vector<std::string_view> pb = dotParts(b.substr(0, dashB));
  for (std::size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    const int c = comparePart(releaseNumber(pa, i), releaseNumber(pb, i));
    if (c != 0) return c;
  }
  const bool suffixA = dashA != std::string_view::npos, suffixB = dashB != std::string_view::npos;
  if (suffixA != suffixB) return suffixA ? -1 : 1;
  if (!suffixA) return 0;
  const std::vector<std::string_view> sa = dotParts(a.substr(dashA + 1));
  const std::vector<std::string_view> sb = dotParts(b.substr(dashB + 1));
  for (std::size_t i = 0; i < std::min(sa.size(), sb.size()); ++i) {
    const int c = comparePart(sa[i], sb[i]);
    if (c != 0) return c;
  }
  return sa.size() == sb.size() ? 0 : (sa.size() < sb.size() ? -1 : 1);
}

}  // namespace torlen
