#pragma once

// Moulding: a profile swept along rails. The parameter record with its picked corners and JSON,
// the profile measured and placed with the drop of a tool onto it, the rails' corners and pass
// contours, and the operation with its optional clearance tool.

#include "toolpaths/moulding/moulding_operation.h"
#include "toolpaths/moulding/moulding_params.h"
#include "toolpaths/moulding/moulding_profile.h"
#include "toolpaths/moulding/moulding_rails.h"
