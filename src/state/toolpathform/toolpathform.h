#pragma once

// The side panel's feature keys, the toolpath form's values and tool choice, and the machining
// time estimate with its motion source.

#include "state/toolpathform/feature_keys.h"
#include "state/toolpathform/time_estimate.h"
#include "state/toolpathform/toolpath_params.h"
