#pragma once

// Model tabs: the pass that lifts a finished toolpath over the tabs that hold a part, and the
// geometry that places and sizes the tabs.

#include "toolpaths/modeltabs/model_tabs.h"
#include "toolpaths/modeltabs/tab_placement.h"
