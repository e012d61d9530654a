#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "post/output_options.h"

namespace torlen {

// The probe wizard's animation of the touch-plate routine: the routine the post processor
// writes, run through a small interpreter against an illustrative stock and plate. Coordinates
// are the illustration's work frame in mm: the front left corner of the stock's top at 0, 0, 0,
// the bed at minus the stock thickness.

struct TouchPlateSettings {
  double lip = 0;         // width of the plate's lips, in X and Y alike
  double size = 0;        // side of the square plate
  double thick = 0;       // plate thickness
  double drop = 0;        // how far the lips hang below the plate's top
  double toolDia = 0;     // tool diameter
  double stockThick = 0;  // stock thickness
  bool zeroTop = true;    // the job's Z zero is on the stock top
  bool operator==(const TouchPlateSettings&) const = default;
};

// Scoped: the toolpaths' pass order already has a ppNone.
enum class PlatePlace : std::uint8_t {
  ppNone = 0,       // no plate: the tool stands on a centre mark
  ppFrontLeft = 1,  // hooked over the stock's front left corner
  ppBackRight = 2,  // hooked over the back right corner
  ppOnStock = 3,    // flat on the stock under the tool
  ppOnBed = 4,      // flat on the bed beside the stock
};

using ProbePoint = std::array<double, 3>;

struct ProbeFrame {
  ProbePoint from{}, to{};
  bool probe = false;       // a probing move that stops on contact
  std::int64_t axis = 0;    // the probed axis, 0 X, 1 Y, 2 Z; 0 for other moves
  bool notZeroed = false;   // a probing move that only finds the plate
  bool hand = false;        // a move the user makes by jogging
  bool plateMoved = false;  // the plate was moved just before this move
  PlatePlace place = PlatePlace::ppNone;
  bool operator==(const ProbeFrame&) const = default;
};

struct ProbeAnimation {
  std::vector<ProbeFrame> frames;
  ProbePoint toolStart{};
  PlatePlace startPlace = PlatePlace::ppNone;
  bool cornerLayout = false;  // two corners or a centre mark, with X or Y probed
  std::array<double, 2> stockSize{};
  std::array<double, 2> centre{};    // the stock's centre, for the corner layouts
  std::array<double, 2> bedPlate{};  // centre of the plate lying on the bed
};

// The frames of the routine for the wizard's options and plate. With Z on the bed and X or Y
// ticked, X and Y are probed first (the plate's top only found) and Z on the bed follows, as the
// machine runs them. Raises the probe routine's
// ValueError, or "touch-plate animation: ..." for a number in the routine that does not read.
ProbeAnimation buildProbeAnimation(const ProbeOptions& options, const TouchPlateSettings& settings);

// Z is probed and the Z zero is not on the stock top.
bool probesZOnBed(const ProbeOptions& options, const TouchPlateSettings& settings);

}  // namespace torlen
