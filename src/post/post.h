#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torlen {

// A post processor (.pp text): KEY = VALUE settings, VAR lines saying how each number is written
// ([id|flags|prefix|format|multiplier]) and named blocks of quoted template lines holding
// bracketed tokens.

// How one value the output fills in is written.
struct PostVar {
  std::string name;    // the value, upper case (X_POSITION)
  std::string id;      // the token blocks use, [X] for X
  bool always = true;  // false (flag C): written only when its text changed
  std::string prefix;  // exactly as written, blanks included
  std::string format;  // m or m.n, checked by parseFormat
  double multiplier = 1.0;
};

struct NumberFormat {
  int intDigits = 1;  // 0..20
  int decimals = 0;   // 0..15
};

struct PostBlock {
  std::string name;  // upper case
  std::vector<std::string> lines;
};

struct Post {
  std::string name;
  std::string fileExtension = "nc";
  bool inches = false;
  std::string path;      // the file or name the post was built from
  std::string postBase;  // its own POST_BASE value
  std::string lineEnding = "\r\n";
  std::int64_t lineNumberStart = 0;
  std::int64_t lineNumberIncrement = 10;
  std::int64_t lineNumberMaximum = 999999;
  std::string substitute;  // pairs of characters: the first written as the second
  double rapidRate = 3000.0;
  double spinupTime = 0.0;  // seconds, never negative
  bool laserSupport = false;
  std::vector<PostVar> vars;                    // in the order of their first definition
  std::vector<PostBlock> blocks;                // in the order each name was first defined
  std::map<std::string, std::string> settings;  // every KEY = VALUE line, key upper case
};

// A built post is shared and never changed again.
using PostPtr = std::shared_ptr<const Post>;

std::shared_ptr<Post> newPost();

// Parses the text line by line on top of what the post holds. ValueError "line N: ..." at the
// first bad line (the fourteen messages of the format, plus the refusals of an empty or
// line-end-free LINE_ENDING, a FILE_EXTENSION that is no plain extension, an infinite
// SPINUP_TIME and a VAR multiplier that is not finite); what came before it stays applied.
void parseInto(Post& post, std::string_view text);
// key upper case, value unquoted; sets the field, then settings[key].
void applySetting(Post& post, const std::string& key, const std::string& value,
                  std::int64_t lineNumber);
// line stripped and starting with "var " in any case.
PostVar parseVarLine(std::string_view line, std::int64_t lineNumber);
// "bad number format '<text>' (expected m.n, e.g. 1.4)".
NumberFormat parseFormat(std::string_view text);
std::string unquoteValue(std::string_view text);
// "[13][10]" gives CR LF; "[x]" and "[]" stay.
std::string decodeCharCodes(std::string_view text);

// The block of that name (upper case), or null.
const PostBlock* findBlock(const Post& post, std::string_view name);
// The block exists (name upper-cased first) and has a line.
bool hasBlock(const Post& post, std::string_view name);
// The named block (upper-cased first) writes X_HOME_POSITION or Y_HOME_POSITION, by the
// variable's own token or by the value's name in brackets.
bool blockUsesHome(const Post& post, std::string_view name);
// The id of the first VAR with that name; "" when none.
std::string varId(const Post& post, std::string_view varName);
const PostVar* findVar(const Post& post, std::string_view varName);

}  // namespace torlen
