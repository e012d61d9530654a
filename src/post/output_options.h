#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/path/path.h"
#include "toolpaths/avoid/avoid.h"

namespace torlen {

// The options and the job context of one G-code output. Lengths are mm in job coordinates,
// rates mm per minute.

enum ToolChangeMode : std::uint8_t {
  tcmFilePerTool = 0,     // "One file per tool"
  tcmPostToolChange = 1,  // "Post processor's tool change"
  tcmManualPause = 2,     // "Pause for a manual change"
};

// How X and Y are found when the job's origin is the centre of the stock.
enum CentreMode : std::uint8_t {
  cmNone = 0,
  cmTwoCorners = 1,
  cmMark = 2,
};

// "cmNone", "cmTwoCorners", "cmMark"; "" for any other value.
std::string_view centreModeName(std::uint8_t mode);

// The stock corner a touch plate hooks over: bit 0 right, bit 1 back.
enum ProbeCorner : std::uint8_t {
  pcFrontLeft = 0,
  pcFrontRight = 1,
  pcBackLeft = 2,
  pcBackRight = 3,
};
inline bool cornerIsRight(std::uint8_t corner) {
  return corner == pcFrontRight || corner == pcBackRight;
}
inline bool cornerIsBack(std::uint8_t corner) {
  return corner == pcBackLeft || corner == pcBackRight;
}

// The touch-plate probe options.
struct ProbeOptions {
  bool probeAtStart = false;
  bool probeAtChanges = false;
  bool probeChangesZOnly = false;  // after a change of tool, probe the tool length only
  bool probeX = false;
  bool probeY = false;
  bool probeZ = false;
  std::uint8_t corner = pcFrontLeft;  // a ProbeCorner: the stock corner the plate hooks over
  double plateLipX = 0;               // from the face the tool touches to the stock's side face
  double plateLipY = 0;
  double plateThickness = 0;
  double probeFeed = 100;     // of every first, fast G38.2 move
  double probeDistance = 25;  // travel of every first G38.2 move
  // A program file cannot read back where the contact was, only where the machine stopped after
  // it: with slowTouch (set by the G-code output) each touch that sets a zero backs off and
  // touches again at slowProbeFeed, so the stop lies past the contact by no more than the slow
  // feed's braking distance. Routines run step by step read the contact back instead.
  bool slowTouch = false;
  double slowProbeFeed = 25;
  double probeBackOff = 2;  // how far the tool backs off the plate before the slow touch
  CentreMode centreMode = cmNone;
  bool zOnBed = false;  // Z zero on the bed: Z probed with the plate flat on the bed
  bool operator==(const ProbeOptions&) const = default;
};

// With zOnBed, a Z probe together with an X or Y probe loses the Z probe.
ProbeOptions adjustProbeOptions(const ProbeOptions& options);

struct OutputOptions {
  ToolChangeMode toolChangeMode = tcmPostToolChange;
  bool toolChangePark = false;  // park before the pause of a manual change
  double toolChangeX = 0, toolChangeY = 0;
  double toolChangeZ = 0;                    // the height the tool rises to before the park move
  std::vector<std::string> toolChangeExtra;  // lines after the pause of a manual change
  ProbeOptions probe;
};

struct OutputJob {
  std::string fileName;  // of the project, or the job name when it has no file
  std::string notes;
  double width = 0, height = 0, thickness = 0;  // the stock
  double originX = 0, originY = 0;  // the work origin from the stock's lower left corner
  bool zZeroTop = true;             // Z zero is the material surface, else the bed
  double homeX = 0, homeY = 0, homeZ = 20;
  double safeZ = 5;
  std::vector<AvoidArea> avoidAreas;
};

}  // namespace torlen
