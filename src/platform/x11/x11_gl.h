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

// Step of the window's start that the GL entry-point loader and driver check replace: the empty
// string when the current context offers OpenGL 3.3, else the reason in plain words.
std::string glDriverProblem();

}  // namespace torlen::x11
