/*
 * Splits a URI list into lines and turns each file: URI that points at this machine into a decoded
 * path. An empty string stands for every rejection, so the list reader leaves such lines out and
 * keeps the rest in order. Checks run from left to right: scheme, host, leading slash, then the
 * escapes.
 */
#include "platform/uri_list.h"

#include <unistd.h>

#include <climits>

namespace torlen {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool isLocalHost(std::string_view host) {
  if (host.empty() || equalsIgnoringCase(host, "localhost")) return true;
  char name[HOST_NAME_MAX + 1] = "";
  if (::gethostname(name, sizeof name) != 0) return false;
  // gethostname may leave a truncated name without a terminator, so the last byte is set by hand.
  name[HOST_NAME_MAX] = 0;
  return equalsIgnoringCase(host, name);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string filePathFromUri(std::string_view uri) {
  constexpr std::string_view kScheme = "file:";
  if (uri.size() < kScheme.size() || !equalsIgnoringCase(uri.substr(0, kScheme.size()), kScheme))
    return "";
  std::string_view rest = uri.substr(kScheme.size());
  // file://host/path, or file:/path without an authority.
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos || !isLocalHost(rest.substr(0, slash))) return "";
    rest.remove_prefix(slash);
  }
  if (rest.empty() || rest[0] != '/') return "";
  // A query or fragment is not part of a file's path.
  rest = rest.substr(0, rest.find_first_of("?#"));
  // The cut at ? and # came before decoding, so an escaped %3F stays in the name as a question
  // mark.
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == 0) return "";  // no file's path holds a NUL, raw or escaped
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    // Both digits must lie inside the text: in /a%4 the escape is cut short and the whole URI is
    // rejected. For %2F the values 2 and 15 give 47, a slash.
    int high = i + 2 < rest.size() ? hexValue(rest[i + 1]) : -1;
    int low = high >= 0 ? hexValue(rest[i + 2]) : -1;
    if (low < 0) return "";
    char c = static_cast<char>(high * 16 + low);
    if (c == 0) return "";
    path += c;
    i += 2;
  }
  return path;
}

std::vector<std::string> filePathsFromUriList(std::string_view list) {
  std::vector<std::string> paths;
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t end = list.find('\n', at);
    if (end == std::string_view::npos) end = list.size();
    std::string_view line = list.substr(at, end - at);
    // For a last line without a newline this steps past the end, which stops the loop.
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    std::string path = filePathFromUri(line);
    if (!path.empty()) paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace torlen
