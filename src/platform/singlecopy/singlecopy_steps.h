#pragma once

// Steps of the single running copy that its tests call.

#include <string>
#include <string_view>
#include <vector>

#include "platform/singlecopy/singlecopy.h"

namespace torlen {

// The record text: "torlen-handoff 1", then "token " + token when the token is not empty, then
// "file " + path for each path, every line ended by a line feed. On the socket an empty line
// follows it.
std::string handoffRecordText(const std::vector<std::string>& files, const std::string& token);
// Reads a record split at LF, CR or CR LF: "file " lines add their rest, untrimmed, to files;
// "token " lines set the token (a later one replaces an earlier one); other lines are ignored.
HandedFiles readHandoffRecord(std::string_view text);
// The hand-off socket's path in the lock file's folder.
std::string handoffSocketPath(const std::string& lockPath);

}  // namespace torlen
