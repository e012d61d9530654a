#pragma once

// The steps of the avoid-area pass and routing that tests call.

#include "toolpaths/avoid/keep_out.h"
#include "toolpaths/avoid/obstacles.h"
#include "toolpaths/avoid/rapid_routing.h"
