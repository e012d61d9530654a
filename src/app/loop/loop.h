#pragma once

// The frame loop: the main loop and its passes, one frame's duties in their order, the frame's
// phase timer, errors that escape a frame, quitting with a machine job, the running copy's lock
// and hand-off, the keyboard shortcuts, and the scripted demo and recording runs. The loop's
// steps that tests call are in loop_steps.h.

#include "app/loop/dialog_answers.h"
#include "app/loop/frame.h"
#include "app/loop/frame_errors.h"
#include "app/loop/main_loop.h"
#include "app/loop/phase_timer.h"
#include "app/loop/quit_with_job.h"
#include "app/loop/running_copy.h"
#include "app/loop/scripted_runs.h"
#include "app/loop/shortcuts.h"
