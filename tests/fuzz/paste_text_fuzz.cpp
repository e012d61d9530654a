// Pasted and dropped text comes from other programs. The text tests never raise; no path they
// give holds NUL; a path percent-encoded into a file URI comes back unchanged; and the
// recognisers of pasted text agree with their definitions. Any exception is a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vectorio/lightburn/lightburn.h"
#include "vectorio/paste_text.h"

namespace {

std::string encodeEveryByte(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const std::string& path : torlen::pathsFromUriList(text)) {
    if (path.empty() || path.find('\0') != std::string::npos) __builtin_trap();
  }
  const std::string uriPath = torlen::fileUriToPath(text);
  if (uriPath.find('\0') != std::string::npos) __builtin_trap();

  const std::string decoded = torlen::percentDecode(text);
  if (decoded.size() > text.size()) __builtin_trap();
  if (torlen::percentDecode(encodeEveryByte(text)) != text) __builtin_trap();
  const std::string roundTrip = torlen::fileUriToPath("file:///" + encodeEveryByte(text));
  const bool hasNul = text.find('\0') != std::string_view::npos;
  if (roundTrip != (hasNul ? std::string() : "/" + std::string(text))) __builtin_trap();

  const std::string unquoted = torlen::unquotePath(text);
  if (unquoted.size() > text.size()) __builtin_trap();
  (void)torlen::isAbsolutePath(text);
  if (torlen::looksLikeSvg(text) && text.find('<') == std::string_view::npos) __builtin_trap();
  if (torlen::looksLikeDxf(text) && text.find('0') == std::string_view::npos) __builtin_trap();
  (void)torlen::looksLikeLbrn2(text);
  return 0;
}
