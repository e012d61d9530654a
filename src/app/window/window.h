#pragma once

// What the main window shows: its layout with the menus, toolbar, dock and status bar, the
// splash and the welcome page, the window title, and the large windows kept in OS windows of
// their own.

#include "app/window/main_window.h"
#include "app/window/own_windows.h"
#include "app/window/start_pages.h"
