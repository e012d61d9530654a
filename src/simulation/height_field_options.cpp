/*
 * Turns a comma-separated key=value text, from the environment or a caller, into a
 * HeightFieldOptions record. Parsing starts from the struct's defaults and overwrites a field when
 * an item has a known key and an acceptable value, so a bad item costs only itself. Items apply
 * left to right: a repeated key ends with its last accepted value.
 */
#include "simulation/height_field_options.h"

#include <charconv>
#include <cstdlib>
#include <vector>

#include "base/utf8.h"

namespace torlen {

namespace {

// The parts are views into s, so its characters must outlive them. An empty s gives one empty
// part.
std::vector<std::string_view> splitAt(std::string_view s, char c) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = s.find(c, start);
    if (at == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

void setFlag(std::uint8_t& field, std::string_view value) {
  // Just the single character 0 switches off; "00", "false" and an empty value all give 1.
  field = (value.size() == 1 && value[0] == '0') ? 0 : 1;
}

// The whole value as a decimal number; anything else leaves the field.
void setFloat(double& field, std::string_view value) {
  double v = 0;
  auto [end, error] =
      std::from_chars(value.data(), value.data() + value.size(), v, std::chars_format::general);
  // The end check refuses "2.5x", where conversion stops at the x without an error.
  if (error == std::errc{} && end == value.data() + value.size()) field = v;
}

void setInt(std::int64_t& field, std::string_view value) {
  std::int64_t v = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), v);
  if (error == std::errc{} && end == value.data() + value.size()) field = v;
}

}  // namespace

HeightFieldOptions parseHeightFieldOptions(std::string_view text) {
  HeightFieldOptions o;
  for (std::string_view item : splitAt(text, ',')) {
    std::vector<std::string_view> parts = splitAt(item, '=');
    // The empty item after a trailing comma has one part and "a=b=c" three; both are dropped.
    if (parts.size() != 2) continue;
    std::string_view key = trimAsciiSpace(parts[0]), value = trimAsciiSpace(parts[1]);
    if (key == "frag")
      setFlag(o.frag, value);
    else if (key == "ease")
      setFlag(o.ease, value);
    else if (key == "late")
      setFlag(o.late, value);
    else if (key == "tol")
      setFloat(o.tol, value);
    else if (key == "dist")
      setFloat(o.dist, value);
    else if (key == "off")
      setFloat(o.off, value);
    else if (key == "eps")
      setFloat(o.eps, value);
    else if (key == "gap")
      setFloat(o.gap, value);
    else if (key == "blocks")
      setInt(o.blocks, value);
    else if (key == "wait")
      setInt(o.wait, value);
  }
  return o;
}

HeightFieldOptions readHeightFieldOptions() {
  const char* text = std::getenv("TORLEN_HF");
  return parseHeightFieldOptions(text ? std::string_view(text) : std::string_view());
}

}  // namespace torlen
