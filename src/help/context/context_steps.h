#pragma once

// The labels file's collector, apart from the hooks for the tests.

#include <string>
#include <string_view>
#include <unordered_set>

namespace torlen {

struct HelpLabelCollector {
  std::string path;  // empty: nothing is collected
  std::unordered_set<std::string> written;
};

// The line of a (scope, label) pair: scope, a tab, the label with each "\r\n", "\r" and "\n"
// written as a backslash and n.
std::string helpLabelLine(std::string_view scope, std::string_view label);
// Appends the pair's line to the file the first time it is met; I/O errors are ignored.
void collectHelpLabel(HelpLabelCollector& collector, std::string_view scope,
                      std::string_view label);

}  // namespace torlen
