#pragma once

// The stock a job leaves standing: rest machining of a finished toolpath against it, and the
// check whether a tool's shank rubs it.

#include "toolpaths/stock/rest_machining.h"
#include "toolpaths/stock/shank_check.h"
