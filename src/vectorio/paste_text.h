#pragma once

// Tests on pasted or dropped text: whether it is an SVG or a DXF drawing, and the file paths of
// a list of paths and file URIs (text/uri-list, or a file manager's copied files). Pure
// functions of their argument.

#include <string>
#include <string_view>
#include <vector>

namespace torlen {

// Leading white space (and a UTF-8 byte-order mark) aside, the text begins with "<" and its
// first 4096 bytes hold "<svg" in any case.
bool looksLikeSvg(std::string_view text);
// The first non-blank line is "0" and the next one "SECTION" in any case, both trimmed; a
// leading byte-order mark is passed over. Reads at most four lines past the leading blank ones.
bool looksLikeDxf(std::string_view text);
// The trimmed text without one pair of matching double or single quotes round it.
std::string unquotePath(std::string_view text);
// "%" and two hexadecimal digits become that byte; any other "%" stays as it is.
std::string percentDecode(std::string_view text);
// The decoded path of a "file:" URI whose host is empty or "localhost" (in any case); empty
// for another scheme, another host, a host without a path, or a decoded path holding NUL.
// The leading slash is kept: file:///C:/a.svg gives "/C:/a.svg".
std::string fileUriToPath(std::string_view text);
// Begins with "/", with a drive letter, a colon and a slash of either kind, or with two
// backslashes.
bool isAbsolutePath(std::string_view text);
// The paths of a list with one path or file URI per line (comments, blank lines and a first
// "copy" or "cut" line passed over), in order; empty when any line is neither a usable file URI
// nor an absolute path, or holds NUL.
std::vector<std::string> pathsFromUriList(std::string_view text);

}  // namespace torlen
