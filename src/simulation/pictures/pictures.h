#pragma once

// Pictures of the machined part for quotes and invoices: every sheet and side its quote names
// cut out of the material by a stock simulation of its own, seen from the isometric direction
// on white and cropped to the part. They are made off screen in steps within a time budget and
// kept under a key that changes when anything they show changes. The state lives in the
// application state (made on first use). UI thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/document.h"
#include "imaging/image.h"
#include "pages/pagedoc/pagedoc.h"
#include "simulation/stock/stock.h"
#include "toolpaths/toolpath.h"

namespace torlen {

struct AppState;

struct WantedPicture {
  std::int64_t sheet = 0, side = 0;
  std::string key;
};

struct PictureJobObject {
  std::string key;
  StockSim sim;
  JobSetup setup;
  std::int64_t stepSegments = 4000;
};
using PictureJob = std::shared_ptr<PictureJobObject>;

struct PartPicturesState {
  std::vector<WantedPicture> wantedPictures;
  // nil: making the picture failed; the key is settled all the same.
  std::map<std::string, PageImage> partPictures;
  PictureJob currentPictureJob;
  // The picture's size before cropping; smaller only in tests.
  std::int64_t pictureWidth = 1800, pictureHeight = 1200;
};

// The application state's pictures, made on first use.
PartPicturesState& partPicturesOf(AppState& app);

// The document's enabled toolpaths with moves on the sheet (and, double-sided, on the side), in
// document order.
std::vector<ToolpathPtr> pictureToolpaths(const AppState& app, std::int64_t sheet,
                                          std::int64_t side);
// Everything the picture shows as text; empty when there is nothing to cut.
std::string pictureKey(const AppState& app, std::int64_t sheet, std::int64_t side);
// A 64-bit fingerprint of the moves' values, in decimal.
std::string movesFingerprint(const std::vector<Move>& moves);
void setWantedPictures(AppState& app,
                       const std::vector<std::pair<std::int64_t, std::int64_t>>& pairs);
// Works on pending pictures for budget ms (until none is pending when budget <= 0); true when a
// picture was finished or given up. A recoverable error while a simulation step runs finishes
// that picture without one and passes to the caller.
bool makePictures(AppState& app, double budget);
bool makeAllPictures(AppState& app);
std::int64_t pendingPictures(const AppState& app);
std::string pictureStatusText(const AppState& app);
PageImage pictureFor(const AppState& app, const std::string& key);
bool pictureSettled(const AppState& app, const std::string& key);
PictureJob newPictureJob(AppState& app, std::int64_t sheet, std::int64_t side,
                         const std::string& key);
PageImage renderPartPicture(AppState& app, PictureJobObject& job);
void finishPictureJob(AppState& app);
// The image cropped to its pixels that are not near white, with 30 pixels of margin.
ImagePtr cropToContent(const Image& image);
// The next step's segments after n took dt ms within a budget of budget ms.
std::int64_t nextPictureStep(std::int64_t n, double budget, double dt);

}  // namespace torlen
