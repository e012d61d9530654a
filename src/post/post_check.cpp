/*
 * Checks a post text for the editor and cuts its lines into coloured spans. checkPost builds the
 * text first; a failed build ends the check with one error issue, and a text that builds is walked
 * a second time, raw line by raw line, for warnings. Both jobs meet in highlightPostLine:
 * checkPost turns the unknown-token spans of quoted lines into warnings, so colours and warnings
 * agree on what a token is. The token set comes from the built post, so that VAR ids taken over
 * from a base count as known. Nothing is kept between calls.
 */
#include "post/post_check.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "base/errors.h"
#include "post/post_loading.h"
#include "post/post_text.h"

namespace torlen {
namespace {

// Compared byte for byte with the text between the brackets: [DATE] is known, [date] is not unless
// a VAR has that id.
constexpr std::array<std::string_view, 17> kBuiltInTokens = {
    "TOOL_NAME",
    "TOOLPATH_NAME",
    "TOOL_DIAMETER",
    "TOOL_RADIUS",
    "DATE",
    "TIME",
    "TIME_OF_DAY",
    "FILE_NAME",
    "TOOLPATH_FILE_NAME",
    "POST_NAME",
    "Z_ORIGIN",
    "TOOL_NOTES",
    "TOOLPATH_NOTES",
    "FILE_NOTES",
    "TOOLPATHS_OUTPUT",
    "TOOLS_USED",
    "N",
};

// Kept in upper case, because checkPost upper-cases the name after "begin" before it looks here.
constexpr std::array<std::string_view, 22> kListedBlockNames = {
    "HEADER",
    "FOOTER",
    "NEW_SEGMENT",
    "NEW_SEGMENT_PRE_TOOLCHANGE",
    "NEW_SEGMENT_POST_TOOLCHANGE",
    "TOOLCHANGE",
    "MANUAL_TOOLCHANGE",
    "TOOLCHANGE_DWELL",
    "RAPID_MOVE",
    "FIRST_FEED_MOVE",
    "FEED_MOVE",
    "PLUNGE_MOVE",
    "RETRACT_MOVE",
    "DWELL_MOVE",
    "FIRST_CW_ARC_MOVE",
    "CW_ARC_MOVE",
    "FIRST_CCW_ARC_MOVE",
    "CCW_ARC_MOVE",
    "FEED_RATE_CHANGE",
    "JET_TOOL_ON",
    "JET_TOOL_OFF",
    "JET_TOOL_POWER",
};

// Upper case for the same reason as the block names. Z_ORIGIN is also a built-in token, so
// [Z_ORIGIN] is known even without a VAR.
constexpr std::array<std::string_view, 44> kValueNames = {
    "LINE_NUMBER",
    "SPINDLE_SPEED",
    "POWER",
    "FEED_RATE",
    "PLUNGE_RATE",
    "CUT_RATE",
    "X_POSITION",
    "Y_POSITION",
    "Z_POSITION",
    "ARC_CENTRE_I_INC_POSITION",
    "ARC_CENTRE_J_INC_POSITION",
    "ARC_CENTRE_I_ABS_POSITION",
    "ARC_CENTRE_J_ABS_POSITION",
    "ARC_RADIUS",
    "ARC_MID_X",
    "ARC_MID_Y",
    "ARC_MID_Z",
    "ARC_START_X",
    "ARC_START_Y",
    "ARC_ANGLE",
    "X_HOME_POSITION",
    "Y_HOME_POSITION",
    "Z_HOME_POSITION",
    "SAFE_Z_HEIGHT",
    "TOOL_NUMBER",
    "PREVIOUS_TOOL_NUMBER",
    "SPINUP_TIME",
    "DWELL_TIME",
    "DWELL",
    "X_LENGTH",
    "Y_LENGTH",
    "Z_LENGTH",
    "X_MIN",
    "Y_MIN",
    "Z_MIN",
    "X_MAX",
    "Y_MAX",
    "Z_MAX",
    "X_ORIGIN_POS",
    "Y_ORIGIN_POS",
    "Z_ORIGIN",
    "TOOLCHANGE_X",
    "TOOLCHANGE_Y",
    "TOOLCHANGE_Z",
};

// 9 to 13 are tab, line feed, vertical tab, form feed and carriage return.
bool isCheckSpace(char c) { return c == ' ' || (c >= 9 && c <= 13); }

bool isTokenNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// text begins with word (lower case) in any case; no copy, as every line of the editor is
// coloured through here.
bool startsWithWordCase(std::string_view text, std::string_view word) {
  // Keeps text[k] inside the text. Only a prefix is matched, so "beginning" passes for "begin";
  // callers must look at what follows the word.
  if (text.size() < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    char c = text[k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[k]) return false;
  }
  return true;
}

bool listed(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The digits right after the first "line " of the message; 0 when there are none or they do
// not fit (a path in the message may hold "line " and any number of digits).
std::int64_t lineNumberOf(std::string_view message, std::size_t& digitsEnd) {
  const std::size_t at = message.find("line ");
  digitsEnd = 0;
  if (at == std::string_view::npos) return 0;
  const char* first = message.data() + at + 5;
  const char* last = message.data() + message.size();
  std::int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  // from_chars accepts a minus sign, which is refused here. ec has to be tested first: when the
  // message ends after "line " it is already an error, and *first, one past the end, is not read.
  if (ec != std::errc() || ptr == first || *first == '-') return 0;
  digitsEnd = static_cast<std::size_t>(ptr - message.data());
  return value;
}

PostIssue buildFailureIssue(std::string_view what, const std::string& name) {
  std::string message(what);
  const std::string prefix = name + ": ";
  if (message.starts_with(prefix)) message.erase(0, prefix.size());
  std::size_t digitsEnd = 0;
  const std::int64_t line = lineNumberOf(message, digitsEnd);
  if (line >= 1 && message.starts_with("line ") &&
      std::string_view(message).substr(digitsEnd).starts_with(": "))
    message.erase(0, digitsEnd + 2);
  return {line, message, true};
}

// Drops empty ranges, so callers can pass one without testing, such as the text between two
// adjacent tokens.
void addSpan(std::vector<PostSpan>& spans, std::size_t start, std::size_t end, SpanKind kind) {
  if (end > start)
    spans.push_back({static_cast<std::int64_t>(start), static_cast<std::int64_t>(end), kind});
}

// The set is asked before the shape of the name, so a VAR id made of digits or odd characters is
// still a token.
SpanKind tokenKind(std::string_view name, const std::set<std::string, std::less<>>& tokens) {
  if (tokens.empty() || tokens.contains(name)) return hkToken;
  const bool identifier = std::all_of(name.begin(), name.end(), isTokenNameChar);
  // An all-digit name such as [13] has the form of a character code and is coloured as text, not
  // reported as unknown.
  const bool digits =
      std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (name.empty() || !identifier || digits) return hkText;
  return hkUnknownToken;
}

// s is the index of the opening quote. The line "G1[X]" x, quotes included, gives text 0-3, token
// 3-6, text 6-7 and plain 7-9.
void quotedLineSpans(std::string_view line, std::size_t s,
                     const std::set<std::string, std::less<>>& tokens,
                     std::vector<PostSpan>& spans) {
  const std::size_t q = line.rfind('"');
  // The last quote ends the text, so quotes in between belong to it. With no second quote the text
  // runs to the line's end.
  const std::size_t regionEnd = q != std::string_view::npos && q > s ? q + 1 : line.size();
  std::size_t textStart = s;
  for (std::size_t p = s; p < regionEnd; ++p) {
    if (line[p] != '[') continue;
    // The first "]" closes the bracket: "[A[X]" is one name, "A[X", which is no identifier and so
    // becomes text unless the set is empty or holds it.
    const std::size_t close = line.find(']', p + 1);
    if (close == std::string_view::npos || close >= regionEnd) continue;
    addSpan(spans, textStart, p, hkText);
    addSpan(spans, p, close + 1, tokenKind(line.substr(p + 1, close - p - 1), tokens));
    textStart = close + 1;
    // The loop's ++p then goes on right after the bracket, in step with textStart.
    p = close;
  }
  addSpan(spans, textStart, regionEnd, hkText);
  addSpan(spans, regionEnd, line.size(), hkPlain);
}

// For "K = 5" the spans are key 0-2, plain 2-3, plain 3-4 and text 4-5. A line with no "=", or
// with nothing before it, is plain throughout.
void settingSpans(std::string_view line, std::size_t i, std::vector<PostSpan>& spans) {
  const std::size_t eq = line.find('=', i);
  if (eq == std::string_view::npos || eq == i) {
    addSpan(spans, i, line.size(), hkPlain);
    return;
  }
  addSpan(spans, i, eq, hkKey);
  addSpan(spans, eq, eq + 1, hkPlain);
  std::size_t j = eq + 1;
  while (j < line.size() && isCheckSpace(line[j])) ++j;
  addSpan(spans, eq + 1, j, hkPlain);
  if (j >= line.size()) return;
  // A lone opening quote is its own last quote, so lastQuote > j fails and the rest of the line
  // counts as the value.
  const std::size_t lastQuote = line.rfind('"');
  if (line[j] == '"' && lastQuote > j) {
    addSpan(spans, j, lastQuote + 1, hkText);
    addSpan(spans, lastQuote + 1, line.size(), hkPlain);
  } else {
    addSpan(spans, j, line.size(), hkText);
  }
}

// The lines of a text as the post parser splits and numbers them (CR LF, LF or CR; a final line
// end gives no extra line).
template <typename Visit>
void forEachPostLine(std::string_view text, Visit visit) {
  std::int64_t n = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    const std::size_t end = text.find_first_of("\r\n", pos);
    const std::string_view raw = text.substr(pos, end == std::string_view::npos ? end : end - pos);
    if (end == std::string_view::npos) {
      // One past the size ends the loop after this last piece; text.size() itself would visit an
      // empty line more.
      pos = text.size() + 1;
    } else {
      pos = end + 1;
      // CR LF must count as one line end, or the numbers would drift from those in the build's
      // messages.
      if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
    if (end == std::string_view::npos && raw.empty() && n > 0) break;
    visit(++n, raw);
  }
}

}  // namespace

// These spans point at constants with static lifetime, so callers may keep them.
std::span<const std::string_view> builtInPostTokens() { return kBuiltInTokens; }
std::span<const std::string_view> postBlockNames() { return kListedBlockNames; }
std::span<const std::string_view> postValueNames() { return kValueNames; }

// std::less<> lets the set be searched with a string_view, without building a string for each
// bracketed name.
std::set<std::string, std::less<>> postTokens(const PostPtr& post) {
  std::set<std::string, std::less<>> tokens(kBuiltInTokens.begin(), kBuiltInTokens.end());
  if (post)
    for (const PostVar& var : post->vars) tokens.insert(var.id);
  return tokens;
}

// The cases are tried in order and the first match returns; whatever fits none is coloured as a
// setting. Offsets count from the start of the whole line, leading blanks included.
std::vector<PostSpan> highlightPostLine(std::string_view line,
                                        const std::set<std::string, std::less<>>& tokens) {
  std::vector<PostSpan> spans;
  std::size_t i = 0;
  while (i < line.size() && isCheckSpace(line[i])) ++i;
  if (i == line.size()) return spans;
  if (line[i] == '+') {
    addSpan(spans, i, line.size(), hkComment);
    return spans;
  }
  if (line[i] == '"') {
    quotedLineSpans(line, i, tokens, spans);
    return spans;
  }
  const std::string_view rest = line.substr(i);
  // The word must stand alone or be followed by a blank; "beginning = 1" falls through to the
  // setting case. rest[5] exists once the size is known not to be 5.
  if (startsWithWordCase(rest, "begin")) {
    if (rest.size() == 5) {
      addSpan(spans, i, line.size(), hkKeyword);
      return spans;
    }
    if (isCheckSpace(rest[5])) {
      addSpan(spans, i, i + 5, hkKeyword);
      addSpan(spans, i + 5, line.size(), hkBlockName);
      return spans;
    }
  }
  // Trailing blanks are allowed and coloured along, while "endmill = 3" has more than three
  // characters left and is a setting.
  if (startsWithWordCase(rest, "end") && trimPostSpace(rest).size() == 3) {
    addSpan(spans, i, line.size(), hkKeyword);
    return spans;
  }
  if (startsWithWordCase(rest, "var") && rest.size() > 3 && isCheckSpace(rest[3])) {
    addSpan(spans, i, i + 3, hkKeyword);
    const std::size_t eq = line.find('=', i);
    if (eq == std::string_view::npos) {
      addSpan(spans, i + 3, line.size(), hkKey);
    } else {
      addSpan(spans, i + 3, eq, hkKey);
      addSpan(spans, eq, eq + 1, hkPlain);
      addSpan(spans, eq + 1, line.size(), hkVarDefinition);
    }
    return spans;
  }
  settingSpans(line, i, spans);
  return spans;
}

PostCheck checkPost(std::string_view text, const std::string& name,
                    const std::vector<std::string>& searchFolders) {
  PostCheck check;
  try {
    // On success the post is not null, which the code after the walk relies on. Exceptions other
    // than the two caught here pass on to the caller.
    check.post = buildPostFromText(text, name, searchFolders);
  } catch (const ValueError& e) {
    check.issues.push_back(buildFailureIssue(e.what(), name));
    return check;
  } catch (const IOError& e) {
    check.issues.push_back(buildFailureIssue(e.what(), name));
    return check;
  }
  const auto tokens = postTokens(check.post);
  // inBlock follows begin and end through the raw text, since the built post holds no line numbers
  // to report.
  bool inBlock = false, sawPostName = false;
  forEachPostLine(text, [&](std::int64_t n, std::string_view raw) {
    const std::string_view l = trimPostSpace(raw);
    if (l.empty() || l[0] == '+') return;
    if (l[0] == '"') {
      if (!inBlock) return;
      // The raw line is passed, not the trimmed one, because the span offsets are used to cut from
      // raw below.
      for (const PostSpan& span : highlightPostLine(raw, tokens)) {
        if (span.kind != hkUnknownToken) continue;
        // Takes the brackets off: [Q] at 3-6 gives substr(4, 1), which is "Q".
        const std::string_view inside =
            raw.substr(static_cast<std::size_t>(span.start) + 1,
                       static_cast<std::size_t>(span.end - span.start) - 2);
        check.issues.push_back({n,
                                "[" + std::string(inside) +
                                    "] is not a VAR id or a token Torlen fills in: it is "
                                    "written out as it is",
                                false});
      }
      return;
    }
    const std::string lower = asciiLower(l);
    if (lower == "begin" || lower.starts_with("begin ")) {
      const std::string block = asciiUpper(trimPostSpace(l.substr(5)));
      if (!listed(kListedBlockNames, block))
        check.issues.push_back({n, "Torlen never writes a block named " + block, false});
      // Set for an unlisted block too, so its tokens are still checked.
      inBlock = true;
    } else if (lower == "end") {
      inBlock = false;
    } else if (lower.starts_with("var ")) {
      // In "VAR X_POSITION = ..." the "=" is at 15, so substr(4, 11) holds the name and one blank,
      // which the trim removes. The trimmed line starts with "var ", so eq is at least 4.
      const std::size_t eq = l.find('=');
      const std::string var =
          asciiUpper(trimPostSpace(l.substr(4, eq == std::string_view::npos ? eq : eq - 4)));
      if (!listed(kValueNames, var))
        check.issues.push_back(
            {n, "Torlen has no value named " + var + ": its token writes nothing", false});
      inBlock = false;
    } else {
      // Searching from 1 means a "=" in first place does not end an empty key.
      const std::size_t eq = l.find('=', 1);
      if (eq != std::string_view::npos && asciiUpper(trimPostSpace(l.substr(0, eq))) == "POST_NAME")
        sawPostName = true;
      inBlock = false;
    }
  });
  // The blocks are looked up in the built post, so one that comes from a base prevents the
  // warning.
  const Post& post = *check.post;
  if (!hasBlock(post, "RAPID_MOVE"))
    check.issues.push_back(
        {0, "There is no RAPID_MOVE block: writing G-code with this post fails", false});
  if (!hasBlock(post, "FEED_MOVE") && !hasBlock(post, "FIRST_FEED_MOVE"))
    check.issues.push_back(
        {0, "There is no FEED_MOVE block: cutting moves are written as nothing", false});
  // sawPostName covers this text only. With a POST_BASE the name can come from the base, so
  // nothing is reported then.
  if (!sawPostName && post.postBase.empty())
    check.issues.push_back({0, "There is no POST_NAME: the list shows the file's name", false});
  return check;
}

}  // namespace torlen
