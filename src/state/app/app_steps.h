#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace torlen {

// <appCacheDir>/resources-862323021.
std::string resourceCacheDir();
// The text a written-out set's marker holds: a FarmHash fingerprint of the names and bytes of
// its carried files, in hexadecimal.
std::string assetSetHash(std::string_view set);
// The folders findResourceDir looks in, in order.
std::vector<std::string> resourceCandidates();

}  // namespace torlen
