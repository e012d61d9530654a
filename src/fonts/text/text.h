#pragma once

// Text objects into outlines, and their caret stops.

#include "fonts/text/text_carets.h"
#include "fonts/text/text_outlines.h"
