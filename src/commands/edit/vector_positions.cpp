/*
 * Subtracts a shift from the tab and lead positions held for one vector, so that they follow a
 * moved zero point along it. shiftVectorPositions is the way in: it rewrites the parameters of the
 * document's toolpaths that use the vector, through a recursive walk over their JSON, and then the
 * toolpath form's own lists. Both routes share wrapFraction and shiftLeadPair, so stored and form
 * positions get the same arithmetic. Positions that are not finite are left as they are.
 */
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/json_fields.h"
#include "commands/edit/edit.h"
#include "document/document.h"
#include "state/app_state.h"

namespace torlen {

namespace {

constexpr double kWholeFraction = 4503599627370496.0;  // 2^52: every double from here is whole

// A lead pair moved so that its "in" is re-based and its spacing kept, even when "out" then lies
// outside [0, 1).
struct ShiftedLead {
  double in = 0, out = 0;
};

// The change made to "in", wrap included, is added to "out". With in 0.1, out 0.95 and shift 0.9,
// newIn is 0.2, a change of +0.1, so out becomes 1.05.
ShiftedLead shiftLeadPair(double in, double out, double shift) {
  const double newIn = wrapFraction(in - shift);
  return {newIn, out + (newIn - in)};
}

bool finiteNumber(const nlohmann::ordered_json& value) {
  return value.is_number() && std::isfinite(value.get<double>());
}

void shiftPositionArray(nlohmann::ordered_json& positions, std::int64_t vectorId, double shift) {
  for (nlohmann::ordered_json& entry : positions) {
    if (!entry.is_object() || jsonInt(entry, "id", 0) != vectorId) continue;
    if (const auto t = entry.find("t"); t != entry.end() && finiteNumber(*t))
      *t = wrapFraction(t->get<double>() - shift);
    const auto in = entry.find("in");
    if (in == entry.end() || !finiteNumber(*in)) continue;
    const auto out = entry.find("out");
    // Without a usable "out" the 0 passed on is a filler, and its result is not written back.
    const bool hasOut = out != entry.end() && finiteNumber(*out);
    const ShiftedLead moved =
        shiftLeadPair(in->get<double>(), hasOut ? out->get<double>() : 0, shift);
    *in = moved.in;
    if (hasOut) *out = moved.out;
  }
}

}  // namespace

double wrapFraction(double v) {
  // The negated test also catches NaN and infinity, which give 0. Otherwise -0.25 gives -0.25 -
  // (-1) = 0.75.
  if (!(std::fabs(v) < kWholeFraction)) return 0;
  const double f = v - std::floor(v);
  // A tiny negative v rounds to exactly 1, which stands for the same place as 0.
  return f < 1 ? f : 0;
}

void shiftParamPositions(nlohmann::ordered_json& node, std::int64_t vectorId, double shift) {
  if (!std::isfinite(shift)) return;
  if (node.is_array()) {
    for (nlohmann::ordered_json& element : node) shiftParamPositions(element, vectorId, shift);
    return;
  }
  if (!node.is_object()) return;
  for (auto field = node.begin(); field != node.end(); ++field) {
    // An array under either key is handled whole here; anything else is searched deeper, so the
    // lists are found at any depth.
    if ((field.key() == "positions" || field.key() == "tabPositions") && field->is_array())
      shiftPositionArray(*field, vectorId, shift);
    else
      shiftParamPositions(*field, vectorId, shift);
  }
}

void shiftVectorPositions(AppState& app, std::int64_t vectorId, double shift) {
  if (!std::isfinite(shift)) return;
  if (app.doc) {
    for (const ToolpathPtr& toolpath : app.doc->toolpaths) {
      if (!toolpath) continue;
      const std::vector<std::int64_t>& sources = toolpath->sourceIds;
      if (std::find(sources.begin(), sources.end(), vectorId) == sources.end()) continue;
      const nlohmann::ordered_json& stored = toolpath->params.get();
      if (!stored.is_object() && !stored.is_array()) continue;
      // Worked on a copy and set only when something differs, so a toolpath without an entry for
      // this vector keeps its stored parameters untouched.
      nlohmann::ordered_json params = stored;
      shiftParamPositions(params, vectorId, shift);
      if (params != stored) toolpath->params.set(std::move(params));
    }
  }
  ToolpathParams& form = app.toolpathForm;
  for (std::vector<TabPosition>* tabs :
       {&form.profile.tabs.positions, &form.laserCut.tabPositions}) {
    for (TabPosition& tab : *tabs) {
      if (tab.id == vectorId && std::isfinite(tab.t)) tab.t = wrapFraction(tab.t - shift);
    }
  }
  for (LeadPosition& lead : form.profile.lead.positions) {
    if (lead.id != vectorId || !std::isfinite(lead.in)) continue;
    const ShiftedLead moved = shiftLeadPair(lead.in, lead.out, shift);
    lead.in = moved.in;
    if (std::isfinite(lead.out)) lead.out = moved.out;
  }
}

}  // namespace torlen
