#pragma once

// The widgets, drawn on the core and the renderer: UI text, labels and paragraphs, the vector
// icons, buttons and the progress bar, list rows and choices, drop-down and searchable lists,
// scroll areas, menus and the menu bar, the single-line text field, floating windows, tab
// strips, splitters and split layouts, the colour picker, the link finder and the action trail;
// typed number expressions, and the widgets of forms and panels.

#include "ui/core/core.h"
#include "ui/render/render.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/color_picker.h"
#include "ui/widgets/combos/combos.h"
#include "ui/widgets/expression.h"
#include "ui/widgets/forms/forms.h"
#include "ui/widgets/icons/icons.h"
#include "ui/widgets/link_finder.h"
#include "ui/widgets/lists.h"
#include "ui/widgets/menu_bar.h"
#include "ui/widgets/menus.h"
#include "ui/widgets/scroll.h"
#include "ui/widgets/splitters.h"
#include "ui/widgets/tab_strip.h"
#include "ui/widgets/text.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/trail.h"
#include "ui/widgets/windows.h"
