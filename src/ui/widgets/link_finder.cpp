#include "ui/widgets/link_finder.h"

namespace torlen {

namespace {

bool isUrlSpace(char c) { return (c >= 9 && c <= 13) || c == ' '; }

bool isUrlTrail(char c) {
  return c == '!' || c == ')' || c == ',' || c == '.' || c == ':' || c == ';' || c == '?';
}

}  // namespace

std::vector<LinkSpan> findUrls(std::string_view text) {
  std::vector<LinkSpan> links;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = text.find("http", pos);
    if (start == std::string_view::npos) break;
    std::size_t end = start;
    while (end < text.size() && !isUrlSpace(text[end])) ++end;
    while (end > start + 1 && isUrlTrail(text[end - 1])) --end;
    const std::string_view link = text.substr(start, end - start);
    if ((link.starts_with("https://") || link.starts_with("http://")) && link.size() > 8)
      links.push_back({std::string(link), std::string(link)});
    pos = std::max(end + 1, start + 4);
  }
  return links;
}

}  // namespace torlen
