#pragma once

// Everything of the program that its tests call: the main procedure, the shell clock, the frame
// loop with its steps, the main window's pages and own windows and the extra top-level windows.

#include "app/loop/loop.h"
#include "app/loop/loop_steps.h"
#include "app/program.h"
#include "app/shell_clock.h"
#include "app/topwindows/topwindows.h"
#include "app/window/window.h"
#include "app/window/window_steps.h"
