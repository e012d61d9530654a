#include <string>

#include "platform/https/https.h"

namespace torlen {

namespace {

// "@" would make the part before it a user name and the rest the host.
bool validHttpsHost(std::string_view host) {
  // Unsigned, because a signed char would make bytes from 0x80 up negative and refuse them as
  // control characters.
  for (unsigned char c : host)
    if (c == '@' || c == ' ' || c == '\\' || c < 0x20 || c == 0x7f) return false;
  return true;
}

}  // namespace

HttpsAddress splitHttpsUrl(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (!url.starts_with(kScheme)) return {};
  std::string_view rest = url.substr(kScheme.size());
  std::size_t slash = rest.find('/');
  HttpsAddress a;
  a.host = std::string(rest.substr(0, slash));
  a.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  a.valid = validHttpsHost(a.host);
  if (!a.valid) return {};
  return a;
}

std::string winHttpErrorText(std::string_view prefix, std::uint32_t code) {
  const char* words = nullptr;
  switch (code) {
    case 28:
      words = "it took too long (timed out)";
      break;
    case 6:
      words = "the name could not be looked up (no internet connection?)";
      break;
    case 7:
      words = "the connection could not be made";
      break;
    case 52:
    case 55:
    case 56:
      words = "the connection broke off";
      break;
    case 35:
    case 58:
    case 60:
    case 77:
    case 83:
    case 90:
    case 91:
      words =
          "the secure connection failed (the computer's date and time, or a network that "
          "inspects secure connections?)";
      break;
    case 5:
      words = "the proxy settings could not be used";
      break;
    case 8:
      words = "the answer was not understood";
      break;
    default:
      break;
  }
  std::string text(prefix);
  if (words) text += std::string(": ") + words;
  // Code 7 after "No connection to h" gives "No connection to h: the connection could not be made
  // (error 7)"; an unlisted code gives the prefix and number alone.
  return text + " (error " + std::to_string(code) + ")";
}

}  // namespace torlen
