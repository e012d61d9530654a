#pragma once

// The laser operations: their parameter records with the defaults and JSON.

#include "toolpaths/laser/laser_params.h"
