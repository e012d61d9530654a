#include <filesystem>
#include <string>

#include "base/errors.h"
#include "platform/child_process.h"
#include "platform/platform.h"

namespace torlen {

namespace {

// The URL's scheme in lower case (RFC 3986, 3.1), or the empty string when it has none.
std::string schemeOf(std::string_view url) {
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return "";
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    char c = url[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!letter && !(i > 0 && other)) return "";
    scheme += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return scheme;
}

}  // namespace

void openUrl(std::string_view url) {
  if (url.empty()) return;
  // Links come from documents too: only web and mail links and existing local files or folders
  // go to the desktop's handler, which could otherwise start a program (a script, a .desktop
  // file, another scheme's handler).
  for (char c : url)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      throw OSError("Torlen does not open links with control characters");
  std::string scheme = schemeOf(url);
  if (url[0] == '/') {
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::path(url), error))
      throw OSError("cannot open " + std::string(url) + ": it does not exist");
  } else if (scheme != "http" && scheme != "https" && scheme != "mailto") {
    throw OSError("Torlen does not open links of this kind: " +
                  (scheme.empty() ? std::string("relative path") : scheme));
  }
  if (!startDetached({"xdg-open", std::string(url)}))
    throw OSError("cannot open links: xdg-open was not found");
}

}  // namespace torlen
