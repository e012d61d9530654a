#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace torlen {

// Puts the six modeling sections from their earlier default order into the current one, in
// the positions they hold; any other order of them is the user's and stays.
void migrateModelingOrder(std::vector<std::string>& sections);

// A panel name without leading and trailing space, tab, line feed, vertical tab, form feed and
// carriage return.
std::string_view trimPanelName(std::string_view text);

}  // namespace torlen
