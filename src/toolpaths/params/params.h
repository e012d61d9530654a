#pragma once

// The operation parameter records with their defaults and JSON, and the calculation set-up.

#include "toolpaths/params/cut_setup.h"
#include "toolpaths/params/operation_params.h"
#include "toolpaths/params/params_json.h"
