#pragma once

// Calls of the shell into parts of the program that do not exist yet, each with its owner's
// signature. A stand-in does nothing, answers "none" or "not running", draws a labelled
// placeholder (for a large window, a floating window saying "<title> is not available yet"), or
// says "<label> is not available yet" in the status line; it never makes up a result. Where the
// shell cannot work without a call (quitting, holding and stopping a machine job), the stand-in
// does the least its owner must: those are marked "least".
//
// The part that lands an owner deletes its stand-ins here in the same change, and the shell
// then calls the real one. A test keeps this list in step with the declarations below.
//
// Remaining stand-ins:
//   takeExampleDownloads
//   exampleDownloadWindow projectNoticeWindow
//   clipEditorWindow

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/core/core.h"

namespace torlen {

struct AppState;
struct Path;
struct Image;

// ---- Updates, crash reports and example projects ----

void takeExampleDownloads(AppState& app);
void exampleDownloadWindow(AppState& app);
void projectNoticeWindow(AppState& app);

// ---- Setup sheets, notes and quotes; clip art ----

void clipEditorWindow(AppState& app);

// ---- Editing, components and panel actions ----


// ---- Interactive tools and views ----


// ---- Machine jobs and the machine panel ----


// ---- The main window's neighbours ----


}  // namespace torlen
