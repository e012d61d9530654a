#pragma once

// Steps of the Tool Database list that tests call.

#include <string>

#include "tools/toolsearch/toolsearch.h"

namespace torlen {

// What the list says when no row passes the filter: "No tools.", or which search found nothing.
std::string emptyToolListText(const ToolFilter& filter);

}  // namespace torlen
