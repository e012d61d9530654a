#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "post/post.h"

namespace torlen {

// The editor's checks of a post text: the one error that stops it from building, or warnings
// about lines that build but will not do what they seem to; and the coloured spans of a line.

struct PostIssue {
  std::int64_t line = 0;  // from 1; 0 for the whole post
  std::string message;
  bool isError = false;
  bool operator==(const PostIssue&) const = default;
};

struct PostCheck {
  PostPtr post;  // null when the text does not build
  std::vector<PostIssue> issues;
};

enum SpanKind : std::uint8_t {
  hkPlain = 0,
  hkComment = 1,
  hkKeyword = 2,        // begin, end, VAR
  hkBlockName = 3,      // after begin, from the blank
  hkKey = 4,            // a setting's key or a VAR's name, blanks up to "="
  hkText = 5,           // a setting's value; quoted text outside tokens
  hkToken = 6,          // a bracketed token the post fills in
  hkUnknownToken = 7,   // a bracketed identifier that is neither a VAR id nor a token
  hkVarDefinition = 8,  // after a VAR line's "="
};

struct PostSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;  // excluded
  SpanKind kind = hkPlain;
  bool operator==(const PostSpan&) const = default;
};

// The tokens every post fills in (17, N last), the blocks the output writes (22) and the values
// a VAR can format (44).
std::span<const std::string_view> builtInPostTokens();
std::span<const std::string_view> postBlockNames();
std::span<const std::string_view> postValueNames();

// Builds the text as a post named name (the path it has or will have; its folder is searched
// first for a POST_BASE) and lists its issues. Never fails on a bad text: the build's message,
// without the name and line prefixes, becomes the one error issue.
PostCheck checkPost(std::string_view text, const std::string& name,
                    const std::vector<std::string>& searchFolders);
// The built-in tokens plus every VAR id of the post; the built-in tokens alone without one.
std::set<std::string, std::less<>> postTokens(const PostPtr& post);
// The spans of one line in order, without overlap; leading blanks have none. An empty token set
// takes every bracketed name as known.
std::vector<PostSpan> highlightPostLine(std::string_view line,
                                        const std::set<std::string, std::less<>>& tokens);

}  // namespace torlen
