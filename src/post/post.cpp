/*
 * Reads the text of a post definition into a Post and answers lookups on it. parseInto walks the
 * lines and sorts them by form: quoted lines go to the open block, VAR lines to parseVarLine, KEY
 * = VALUE lines to applySetting. It adds to whatever the Post already holds, so a text read later
 * overrides blocks, VARs and settings of the same name. An error leaves what was read before it in
 * the Post. Names are stored in upper case, which the lookups rely on.
 */
#include "post/post.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "base/errors.h"
#include "post/post_text.h"

namespace torlen {

namespace {

constexpr std::size_t kNoBlock = static_cast<std::size_t>(-1);

[[noreturn]] void lineFail(std::int64_t lineNumber, std::string_view text) {
  throw ValueError("line " + std::to_string(lineNumber) + ": " + std::string(text));
}

bool isIdentifier(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool startsWithCi(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && asciiLower(text.substr(0, prefix.size())) == prefix;
}

// The whole text must be the number; the standard parsers' optional leading "+" is taken.
bool parseWholeInt(std::string_view text, std::int64_t& out) {
  // from_chars takes no leading plus, so it is cut off here. Text left over after the number, as
  // in "12a", or a value out of range makes the parse fail.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Text such as "inf" or "nan" parses as a number here, so a caller that needs a finite value must
// test for it.
bool parseWholeDouble(std::string_view text, double& out) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool allDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool isControl(char c) {
  // Without the cast, a byte above 0x7F would be negative where char is signed and pass for a
  // control character.
  auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

}  // namespace

std::shared_ptr<Post> newPost() { return std::make_shared<Post>(); }

// The closing quote is the last one in the text, so inner quotes survive and whatever follows it
// is dropped; with no closing quote, the rest of the text is taken. Spaces are trimmed outside the
// quotes but kept inside.
std::string unquoteValue(std::string_view text) {
  std::string_view s = trimPostSpace(text);
  if (s.empty() || s[0] != '"') return std::string(s);
  std::size_t last = s.rfind('"');
  if (last == 0) return std::string(s.substr(1));
  return std::string(s.substr(1, last - 1));
}

// Turns a bracketed decimal code into its byte, so "[13][10]" becomes CR and LF. Brackets holding
// anything but digits are copied as they stand, and a code above 255 keeps its low eight bits:
// [321] gives 65. One too large for 64 bits throws.
std::string decodeCharCodes(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '[') {
      std::size_t close = text.find(']', i + 1);
      if (close != std::string_view::npos) {
        std::string_view digits = text.substr(i + 1, close - i - 1);
        if (allDigits(digits)) {
          std::uint64_t code = 0;
          auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
          if (ec != std::errc() || end != digits.data() + digits.size())
            throw OverflowError("character code too large: [" + std::string(digits) + "]");
          out += static_cast<char>(code & 0xFF);
          i = close + 1;
          continue;
        }
      }
    }
    out += text[i];
    ++i;
  }
  return out;
}

// "1.4" gives one integer digit and four decimals, "3" gives three and none. Both sides of a dot
// need digits, so ".4" and "1." throw; "25.18" is cut down to 20 and 15.
NumberFormat parseFormat(std::string_view text) {
  auto bad = [&]() -> NumberFormat {
    throw ValueError("bad number format '" + std::string(text) + "' (expected m.n, e.g. 1.4)");
  };
  std::size_t dot = text.find('.');
  std::string_view first = text.substr(0, dot);
  std::string_view second;
  if (dot != std::string_view::npos) {
    second = text.substr(dot + 1);
    if (second.find('.') != std::string_view::npos || !allDigits(second)) return bad();
  }
  if (!allDigits(first)) return bad();
  // Long digit runs only saturate: the caps apply anyway.
  auto capped = [](std::string_view digits, int cap) {
    int value = 0;
    for (char c : digits) {
      value = value * 10 + (c - '0');
      if (value > cap) return cap;
    }
    return value;
  };
  NumberFormat format;
  format.intDigits = capped(first, 20);
  format.decimals = dot == std::string_view::npos ? 0 : capped(second, 15);
  return format;
}

void applySetting(Post& post, const std::string& key, const std::string& value,
                  std::int64_t lineNumber) {
  std::string trimmed(trimPostSpace(value));
  auto integer = [&](std::int64_t& field) {
    std::int64_t v = 0;
    if (!parseWholeInt(trimmed, v))
      lineFail(lineNumber, key + " must be an integer, got '" + value + "'");
    field = v;
  };
  if (key == "POST_NAME") {
    post.name = value;
  } else if (key == "FILE_EXTENSION") {
    // Leading dots are dropped, so ".nc" and "nc" give the same extension. An empty one passes;
    // path separators, ".." and control characters do not.
    std::string_view ext = trimmed;
    while (!ext.empty() && ext[0] == '.') ext.remove_prefix(1);
    bool plain = ext.find('/') == std::string_view::npos &&
                 ext.find('\\') == std::string_view::npos &&
                 ext.find("..") == std::string_view::npos;
    for (char c : ext) plain = plain && !isControl(c);
    if (!plain)
      lineFail(lineNumber, "FILE_EXTENSION must be a plain file extension, got '" + value + "'");
    post.fileExtension = std::string(ext);
  } else if (key == "UNITS") {
    std::string units = asciiUpper(trimmed);
    if (units.starts_with("INCH")) {
      post.inches = true;
    } else if (units.starts_with("MM") || units.starts_with("MILLI") ||
               units.starts_with("METRIC")) {
      post.inches = false;
    } else {
      lineFail(lineNumber, "UNITS must be \"MM\" or \"INCHES\", got '" + value + "'");
    }
  } else if (key == "POST_BASE") {
    post.postBase = trimmed;
  } else if (key == "LINE_ENDING") {
    std::string ending;
    try {
      ending = decodeCharCodes(value);
    } catch (const ValueError& e) {
      lineFail(lineNumber, e.what());
    }
    // Without CR or LF the whole program would be one line.
    if (ending.find_first_of("\r\n") == std::string::npos)
      lineFail(lineNumber,
               "LINE_ENDING must hold a line end ([13], [10] or both), got '" + value + "'");
    post.lineEnding = ending;
  } else if (key == "LINE_NUMBER_START") {
    integer(post.lineNumberStart);
  } else if (key == "LINE_NUMBER_INCREMENT") {
    std::int64_t v = 0;
    integer(v);
    // A step below 1 is raised to 1, so line numbers cannot stand still or run backwards.
    post.lineNumberIncrement = v < 1 ? 1 : v;
  } else if (key == "LINE_NUMBER_MAXIMUM") {
    integer(post.lineNumberMaximum);
  } else if (key == "SUBSTITUTE") {
    post.substitute = value;
  } else if (key == "RAPID_RATE") {
    double v = 0;
    if (!parseWholeDouble(trimmed, v))
      lineFail(lineNumber, "RAPID_RATE must be a number, got '" + value + "'");
    post.rapidRate = v;
  } else if (key == "SPINUP_TIME") {
    double v = 0;
    if (!parseWholeDouble(trimmed, v) || std::isinf(v))
      lineFail(lineNumber, "SPINUP_TIME must be a number of seconds, got '" + value + "'");
    post.spinupTime = v > 0 ? v : 0.0;  // NaN fails the comparison too
  } else if (key == "LASER_SUPPORT") {
    post.laserSupport = asciiUpper(trimmed).starts_with("Y");
  }
  // Kept also for keys that have no field above, and untrimmed. A refused value throws before it
  // gets here.
  post.settings[key] = value;
}

// The line must start with "var ", as parseInto checks, so '=' lies at index 4 or later and the
// name's length cannot wrap. VAR DWELL = [DWELL|A|P|1.2] gives name and id DWELL, always true,
// prefix P and format 1.2.
PostVar parseVarLine(std::string_view line, std::int64_t lineNumber) {
  std::string shown(line);
  std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) lineFail(lineNumber, "VAR definition needs '=': " + shown);
  std::string name = asciiUpper(trimPostSpace(line.substr(3, eq - 3)));
  if (!isIdentifier(name)) lineFail(lineNumber, "VAR definition needs a name: " + shown);
  std::string_view def = trimPostSpace(line.substr(eq + 1));
  if (def.size() < 2 || def.front() != '[' || def.back() != ']')
    lineFail(lineNumber, "VAR definition must be [id|flags|prefix|format]: " + shown);
  std::vector<std::string_view> fields;
  std::string_view inner = def.substr(1, def.size() - 2);
  for (std::size_t start = 0;;) {
    std::size_t bar = inner.find('|', start);
    fields.push_back(inner.substr(start, bar == std::string_view::npos ? bar : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  if (fields.size() < 4)
    lineFail(lineNumber,
             "VAR definition needs at least 4 fields [id|flags|prefix|format]: " + shown);
  PostVar var;
  var.name = name;
  var.id = std::string(trimPostSpace(fields[0]));
  if (var.id.empty()) lineFail(lineNumber, "VAR definition has an empty id: " + shown);
  // A C among the flags, in either case, clears this; "A" or an empty field leaves it true.
  var.always = asciiUpper(trimPostSpace(fields[1])).find('C') == std::string::npos;
  // Not trimmed, so spaces in the prefix are kept.
  var.prefix = std::string(fields[2]);
  var.format = std::string(trimPostSpace(fields[3]));
  try {
    // The result is not needed: the call makes a bad format fail now, with its line number.
    parseFormat(var.format);
  } catch (const ValueError& e) {
    lineFail(lineNumber, std::string(e.what()) + ": " + shown);
  }
  // The fifth field is optional; absent or blank, it leaves the multiplier at its default. Fields
  // after it are ignored.
  if (fields.size() > 4) {
    std::string_view m = trimPostSpace(fields[4]);
    if (!m.empty()) {
      // A multiplier that is not finite would turn every value it scales into nonsense.
      if (!parseWholeDouble(m, var.multiplier) || !std::isfinite(var.multiplier))
        lineFail(lineNumber, "VAR multiplier is not a number: " + shown);
    }
  }
  return var;
}

void parseInto(Post& post, std::string_view text) {
  std::size_t current = kNoBlock;  // the block being filled
  // Positions rather than pointers, since adding to the vectors can move their items. Filling the
  // maps from the Post first lets a repeated name replace the entry it already has.
  std::unordered_map<std::string, std::size_t> varOfName, blockOfName;
  for (std::size_t i = 0; i < post.vars.size(); ++i) varOfName.emplace(post.vars[i].name, i);
  for (std::size_t i = 0; i < post.blocks.size(); ++i) blockOfName.emplace(post.blocks[i].name, i);
  std::int64_t n = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    std::string_view raw = text.substr(pos, end == std::string_view::npos ? end : end - pos);
    if (end == std::string_view::npos) {
      pos = text.size() + 1;
    } else {
      pos = end + 1;
      // CR LF counts as one line end, which keeps the line numbers in errors right.
      if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
    if (end == std::string_view::npos && raw.empty() && n > 0) break;
    ++n;
    std::string_view line = trimPostSpace(raw);
    if (line.empty() || line[0] == '+') continue;
    std::string shown(line);
    if (line[0] == '"') {
      if (current == kNoBlock) lineFail(n, "quoted line outside of a 'begin' block: " + shown);
      post.blocks[current].lines.push_back(unquoteValue(line));
      continue;
    }
    std::string lower = asciiLower(line);
    if (lower == "begin" || lower.starts_with("begin ")) {
      std::string name = asciiUpper(trimPostSpace(line.substr(5)));
      if (!isIdentifier(name)) lineFail(n, "'begin' needs a block name: " + shown);
      // A block begun again is emptied and refilled in its old place, so its new lines replace the
      // earlier ones instead of joining them.
      auto [at, added] = blockOfName.try_emplace(name, post.blocks.size());
      if (added)
        post.blocks.push_back({name, {}});
      else
        post.blocks[at->second].lines.clear();
      current = at->second;
      continue;
    }
    if (lower == "end") {
      current = kNoBlock;
      continue;
    }
    if (startsWithCi(line, "var ")) {
      PostVar var = parseVarLine(line, n);
      auto [at, added] = varOfName.try_emplace(var.name, post.vars.size());
      if (added)
        post.vars.push_back(std::move(var));
      else
        post.vars[at->second] = std::move(var);
      // A VAR line closes an open block even without 'end', so a quoted line after it is an error.
      current = kNoBlock;
      continue;
    }
    std::size_t eq = line.find('=');
    std::string kind =
        "cannot parse '" + shown +
        "' (expected a + comment, KEY = VALUE, VAR NAME = [..], begin BLOCK or a \"quoted\" "
        "block line)";
    if (eq == std::string_view::npos || eq == 0) lineFail(n, kind);
    std::string key = asciiUpper(trimPostSpace(line.substr(0, eq)));
    if (!isIdentifier(key)) lineFail(n, kind);
    applySetting(post, key, unquoteValue(line.substr(eq + 1)), n);
    current = kNoBlock;
  }
}

// Case must match, so callers pass the name in upper case. The pointer goes stale when blocks are
// added to the post.
const PostBlock* findBlock(const Post& post, std::string_view name) {
  for (const PostBlock& b : post.blocks)
    if (b.name == name) return &b;
  return nullptr;
}

// The block may name the home position by the VAR's name or by its id: with VAR X_HOME_POSITION =
// [XH|A|X|1.4], both [X_HOME_POSITION] and [XH] count. The brackets keep part of a longer name
// from matching. A missing block gives false.
bool blockUsesHome(const Post& post, std::string_view name) {
  const PostBlock* b = findBlock(post, asciiUpper(name));
  if (!b) return false;
  std::vector<std::string> tokens = {"[X_HOME_POSITION]", "[Y_HOME_POSITION]"};
  for (const PostVar& v : post.vars)
    if ((v.name == "X_HOME_POSITION" || v.name == "Y_HOME_POSITION") && !v.id.empty())
      tokens.push_back("[" + v.id + "]");
  for (const std::string& line : b->lines)
    for (const std::string& token : tokens)
      if (line.find(token) != std::string::npos) return true;
  return false;
}

// A block that was begun but holds no lines counts as absent.
bool hasBlock(const Post& post, std::string_view name) {
  const PostBlock* b = findBlock(post, asciiUpper(name));
  return b && !b->lines.empty();
}

const PostVar* findVar(const Post& post, std::string_view varName) {
  for (const PostVar& v : post.vars)
    if (v.name == varName) return &v;
  return nullptr;
}

// Empty when the post has no such VAR; parseVarLine refuses an empty id, so a parsed VAR cannot be
// mistaken for a missing one.
std::string varId(const Post& post, std::string_view varName) {
  const PostVar* v = findVar(post, varName);
  return v ? v->id : std::string();
}

}  // namespace torlen
