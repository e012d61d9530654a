#pragma once

// Thread milling: the parameter record and its JSON, the standard thread sizes, the form's
// calculations (hole diameter, thread depth, tool fit, cut direction), and the operation that
// cuts threads in holes or on studs by helical arcs.

#include "toolpaths/threadmill/thread_form.h"
#include "toolpaths/threadmill/thread_mill.h"
#include "toolpaths/threadmill/thread_params.h"
#include "toolpaths/threadmill/thread_sizes.h"
