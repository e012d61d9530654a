#pragma once

// The OpenGL side of the X11 windows (this folder only).

#include <string>

#include "platform/x11/x11_display.h"

namespace torlen::x11 {

// Chooses the process's framebuffer configuration (RGBA8, depth 24, stencil 8, double-buffered
// window drawable) with its visual and colormap, once; false when the server has none.
bool chooseFramebufferConfig(Connection& c);

// The window's context: 3.3 core through glXCreateContextAttribsARB, else the first context of
// glXCreateNewContext; nil when neither can be made.
GLXContext createGlContext(Connection& c);

// With the window's context current: loads the GL entry points (the first time in the process)
// and runs the driver check; empty when the context can be used, else the sentence for the user.
std::string glDriverProblem();

}  // namespace torlen::x11
