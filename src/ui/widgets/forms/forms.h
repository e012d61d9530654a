#pragma once

// The widgets of forms and panels: numbers typed as expressions with units, tick boxes,
// sliders, headings, separators, icon buttons and paragraphs, window footers, collapsible
// section headers, busy bars, tree toggles, back buttons, the alignment pad and tool tiles.

#include "ui/widgets/forms/number_field.h"
#include "ui/widgets/forms/section.h"
#include "ui/widgets/forms/small_widgets.h"
#include "ui/widgets/forms/tool_tiles.h"
