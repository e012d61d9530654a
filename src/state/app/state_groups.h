#pragma once

// The groups of the application state that other parts of the program own. Each stands in its
// fixed place in AppState and is filled in place by its owner; until then a group holds only
// what the start-up gives an initial value, or nothing.

#include "state/app/state_base.h"
#include "state/app/state_commands.h"
#include "state/app/state_components.h"
#include "state/app/state_dialogs.h"
#include "state/app/state_drawing.h"
#include "state/app/state_files.h"
#include "state/app/state_frame.h"
#include "state/app/state_help.h"
#include "state/app/state_inlay.h"
#include "state/app/state_machine.h"
#include "state/app/state_main_window.h"
#include "state/app/state_notes.h"
#include "state/app/state_panels.h"
#include "state/app/state_post_editor.h"
#include "state/app/state_print.h"
#include "state/app/state_sheets.h"
#include "state/app/state_view.h"
#include "state/app/state_view3d.h"
