#pragma once

// The operations that follow vectors or cover a region with one kind of cut: Fluting (grooves
// that ramp in and out), Edge Form (a form tool reaching sideways into an edge at one height),
// Prism Carve (V-bit bevels rising to a ridge or flat top) and Texture (rows of random scoops).

#include "toolpaths/lineops/edge_form.h"
#include "toolpaths/lineops/fluting.h"
#include "toolpaths/lineops/prism_carve.h"
#include "toolpaths/lineops/texture.h"
