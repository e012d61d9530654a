#pragma once

// The widgets, drawn on the core and the renderer: UI text, labels and paragraphs.

#include "ui/core/core.h"
#include "ui/render/render.h"
#include "ui/widgets/text.h"
