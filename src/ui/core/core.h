#pragma once

// The toolkit's core: themes and UI metrics, the UI context with its frame and input, widget
// identity and state, layout, interaction, focus, popups and tooltips.

#include "ui/core/context.h"
#include "ui/core/theme.h"
