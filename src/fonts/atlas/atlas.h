#pragma once

// Coverage rasters, glyph atlases and text measuring in pixels.

#include "fonts/atlas/atlas_texture.h"
#include "fonts/atlas/coverage_raster.h"
#include "fonts/atlas/glyph_atlas.h"
