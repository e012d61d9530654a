#pragma once

// Font face summaries, the system font library and its cache file.

#include "fonts/library/face_summary.h"
#include "fonts/library/font_cache.h"
#include "fonts/library/font_library.h"
