#pragma once

// Reading G-code back: moves with their modal state, the stock named in a foreign program's
// header and fitted to its cuts, and the run time of each line.

#include "post/readback/gcode_header.h"
#include "post/readback/gcode_reader.h"
#include "post/readback/gcode_times.h"
