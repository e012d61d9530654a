#pragma once

// Chamfer: a bevel along vectors. The parameter record with its JSON, the pass plan (the face's
// angle, its size, where each pass lies and how deep), and the operation.

#include "toolpaths/chamfer/chamfer_operation.h"
#include "toolpaths/chamfer/chamfer_params.h"
