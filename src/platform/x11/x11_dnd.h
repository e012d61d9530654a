#pragma once

// The XDND (version 5) drop target of the program's windows (this folder only).

#include "platform/x11/x11_display.h"

namespace torlen::x11 {

// Handles an Xdnd client message for w; false when the message is not one.
bool handleDndMessage(Connection& c, X11Window& w, const XClientMessageEvent& message);

// Handles the SelectionNotify that answers a drop's request; false when it is another one.
bool handleDropSelection(Connection& c, X11Window& w, const XSelectionEvent& selection);

}  // namespace torlen::x11
