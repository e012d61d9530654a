#pragma once

// What the busy indicator, the calculation bar and the preview controls ask of the toolpath
// calculation and the cutting preview.

#include <array>
#include <cstdint>
#include <string>

namespace torlen {

struct AppState;
struct Toolpath;

struct CalculationStatus {
  double progress = 0;  // 0..1, never lower than shown before in one calculation
  std::string text;     // "Calculating 2 of 3: Pocket 1"; empty when nothing runs
};

CalculationStatus calculationStatus(AppState& app);
// Every job of the running calculation is already marked cancelled.
bool isCancellingCalculation(const AppState& app);
void cancelCalculation(AppState& app);
// The toolpath is being calculated or waits to be.
bool isToolpathQueued(const AppState& app, std::int64_t toolpathId);
// Of the current sheet and side's toolpaths: those out of date, and those whose shank hits.
std::int64_t countOutOfDateToolpaths(const AppState& app);
std::int64_t countShankHitToolpaths(const AppState& app);
// The tool-reach warning of a toolpath whose shank meets the material.
std::string toolpathReachWarning(const AppState& app, const Toolpath& toolpath);
// Loads the preview afresh: 0 the ticked toolpaths, 1 the selected one, 2 all.
void startPreview(AppState& app, std::uint8_t mode);
// Preview's Reset: the queue emptied, the stock uncut, playback and its requests stopped. The
// simulation and its GPU objects are kept for the next preview.
void resetPreview(AppState& app);
void setPreviewResolution(AppState& app, std::int64_t cells);
void setColourCutsByToolpath(AppState& app, bool on);
void setToolpathColour(AppState& app, Toolpath& toolpath, std::array<float, 3> colour,
                       bool colourSet);
std::array<float, 3> automaticToolpathColour(const AppState& app, const Toolpath& toolpath);

}  // namespace torlen
