#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace torlen {

// The local file paths of a text/uri-list (RFC 2483: one URI a line, CRLF or LF, lines that
// begin with '#' are comments), in list order. A file: URI (RFC 8089) counts when its host is
// empty, "localhost" or this machine's name; its path is percent-decoded. Other schemes,
// relative paths, bad escapes and paths holding NUL are skipped.
std::vector<std::string> filePathsFromUriList(std::string_view list);

// The local path of one file: URI, or the empty string when it has none.
std::string filePathFromUri(std::string_view uri);

}  // namespace torlen
