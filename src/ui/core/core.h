#pragma once

// The toolkit's core: themes and UI metrics.

#include "ui/core/theme.h"
