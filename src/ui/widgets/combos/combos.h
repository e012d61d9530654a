#pragma once

// Choosing one entry of a list: the drop-down list and its scroll bar, the searchable drop-down
// over a row source with rows drawn in their own fonts, and the searchable list that puts the
// recently used items first.

#include "ui/widgets/combos/combo_box.h"
#include "ui/widgets/combos/recent_rows.h"
#include "ui/widgets/combos/search_combo.h"
