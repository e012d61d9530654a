/*
 * Places lead-in and lead-out points on closed vectors and works out the preview of the cut
 * between them. A position is a fraction of the outline's length, kept in the profile form;
 * leadPreview turns it into a tool-centre point and adds the lead itself. Which way the cut runs,
 * and whether an outline counts as a hole, follows from its nesting among the selected outlines.
 * pickOrAddLead and startLeadDrag set the dragged lead, its end and the grab offset in
 * app.markerDrags, and dragLead reads them, so one of the two must come before a drag.
 */
#include <algorithm>
#include <cmath>

#include "commands/objects.h"
#include "commands/tools/markers/markers.h"
#include "commands/tools/markers/positions.h"
#include "commands/tools/pick/pick.h"
#include "document/object_query.h"
#include "document/selection.h"
#include "document/undo.h"
#include "geometry/polygon/polyline.h"
#include "state/app_state.h"
#include "state/stores/stores.h"
#include "toolpaths/generators/leads.h"
#include "tools/tool.h"
#include "ui/core/context.h"

namespace torlen {

// The selected closed vectors as one frame's previews see them: every lead of the form asks
// for the same outlines and nesting, so within a frame of the UI (and for one document, undo
// step, object count and selection) their bounds and outlines are worked out once. Without a
// UI context nothing is kept. UI thread only.
struct SelectedOutline {
  DocObjectPtr object;
  Rect bounds;
  Polyline ring;
};
struct SelectedOutlineCache {
  const Document* doc = nullptr;
  std::int64_t frame = -1, serial = 0;
  std::size_t objects = 0;
  std::vector<std::int64_t> selection;
  std::vector<SelectedOutline> outlines;
};

namespace {

// What one lead preview shares between its steps.
struct LeadContext {
  // Segment i runs from point i to point i + 1, and the last one back to point 0.
  Polyline outline;
  double length = 0;
  bool anticlockwise = false;
  bool followsOutline = false;  // the cut runs in the outline's point order
  bool isHole = false;
  const ProfileParams* params = nullptr;
  // Distance from the outline to the tool centre; it stays 0 for a cut on the line.
  double offset = 0;
  std::vector<double> ends;  // the distance along the outline to the end of each segment
};

// closedPointAtLength through the segment ends worked out once for the preview.
OutlinePoint pointAlong(const LeadContext& k, double distance) {
  OutlinePoint out;
  const Polyline& ring = k.outline;
  // Needs a ring that is not empty; leadPreview turns away outlines of two points or fewer before
  // it gets here.
  out.point = ring.front();
  const double total = k.length;
  // Wraps the distance into one round: on a length of 100, -30 becomes 70 and 130 becomes 30. A
  // distance that is not finite counts as 0.
  const double d = std::isfinite(distance) && total > 1e-12
                       ? distance - total * std::floor(distance / total)
                       : 0;
  const std::size_t n = ring.size();
  // The ends never decrease, so a binary search finds the first segment that ends at or after d;
  // segments without length are then skipped.
  auto it = std::lower_bound(k.ends.begin(), k.ends.end(), d);
  for (auto i = static_cast<std::size_t>(it - k.ends.begin()); i < n; ++i) {
    const Vec2 a = ring[i], b = ring[(i + 1) % n];
    const double e = std::hypot(b.x - a.x, b.y - a.y);
    if (e < 1e-12) continue;
    // k.ends[i] - e is where the segment starts. With ends 10, 20, 30, 40 and d = 25 the search
    // gives i = 2 and f = (25 - 20) / 10 = 0.5.
    const double f = std::clamp((d - (k.ends[i] - e)) / e, 0.0, 1.0);
    out.point = {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)};
    out.direction = {(b.x - a.x) / e, (b.y - a.y) / e};
    out.segment = static_cast<std::int64_t>(i);
    return out;
  }
  return closedPointAtLength(ring, distance);
}

struct Anchor {
  Vec2 point, direction;
};

// The tool-centre point and the travel direction at a fraction of the outline's length.
Anchor leadAnchor(const LeadContext& k, double fraction) {
  const OutlinePoint at = pointAlong(k, finiteOrZero(fraction) * k.length);
  const Vec2 t = at.direction;
  // The normal points out of the outline: to the right of an anticlockwise one, to the left of a
  // clockwise one. A hole flips it, so that csOutside moves the tool into the hole.
  Vec2 n = k.anticlockwise ? rightNormal(t) : leftNormal(t);
  if (k.isHole) n = -1.0 * n;
  Vec2 p = at.point;
  if (k.params->side == csOutside) p = p + k.offset * n;
  if (k.params->side == csInside) p = p - k.offset * n;
  // The direction is that of the cut, hence reversed when the cut runs against the point order.
  return {p, k.followsOutline ? t : -1.0 * t};
}

const std::vector<SelectedOutline>& selectedOutlines(AppState& app,
                                                     std::vector<SelectedOutline>& own) {
  const Document& doc = *app.doc;
  const bool keep = app.ui != nullptr;
  std::shared_ptr<SelectedOutlineCache>& cache = app.command.selectedOutlines;
  // An edit that changes neither undo serial, object count nor selection is picked up from the
  // next frame on, as the frame number is part of the key.
  if (keep && cache && cache->doc == &doc && cache->frame == app.ui->frameCount &&
      cache->serial == lastUndoSerial(doc) && cache->objects == doc.objects.size() &&
      cache->selection == doc.selectionOrder)
    return cache->outlines;
  std::vector<SelectedOutline> list;
  for (const DocObjectPtr& object : selectedObjects(doc)) {
    Polyline ring = flattenObjectOutline(*object);
    // Two points or fewer enclose nothing and cannot nest another outline.
    if (ring.size() > 2) list.push_back({object, objectBounds(*object), std::move(ring)});
  }
  if (!keep) {
    // The result refers either to this list or to the cache, so the caller's own must live as long
    // as the result is used.
    own = std::move(list);
    return own;
  }
  if (!cache) cache = std::make_shared<SelectedOutlineCache>();
  *cache = {&doc,
            app.ui->frameCount,
            lastUndoSerial(doc),
            doc.objects.size(),
            doc.selectionOrder,
            std::move(list)};
  return cache->outlines;
}

// The nesting rule of isInsideOtherOutline over the outlines given.
bool insideOthers(AppState& app, std::int64_t id, const Polyline& outline,
                  const std::vector<SelectedOutline>& others) {
  // Starts from the form's sense and flips once for each other outline around the first point:
  // inside one ring it is reversed, inside two it is back. Testing a single point supposes that
  // the outlines do not cross.
  bool e = cutDirectionSense(app.toolpathForm.profile);
  if (outline.empty()) return e;
  const Vec2 p = outline.front();
  for (const SelectedOutline& other : others) {
    if (other.object->id == id) continue;
    const Rect& b = other.bounds;
    // The bounds rule out most outlines before the costlier polygon test.
    if (p.x < b.minX || p.x > b.maxX || p.y < b.minY || p.y > b.maxY) continue;
    if (pointInPolygon(other.ring, p)) e = !e;
  }
  return e;
}

std::vector<LeadPosition>& leadList(AppState& app) {
  return app.toolpathForm.profile.lead.positions;
}

}  // namespace

OutlinePoint closedPointAtLength(const Polyline& polyline, double distance) {
  OutlinePoint out;
  if (polyline.empty()) return out;
  out.point = polyline.front();
  // The outline counts as closed, so the way from the last point back to the first belongs to its
  // length.
  const double total = polylineLength(polyline, true);
  double d = std::isfinite(distance) && total > 1e-12
                 ? distance - total * std::floor(distance / total)
                 : 0;
  const std::size_t n = polyline.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 a = polyline[i], b = polyline[(i + 1) % n];
    const double e = std::hypot(b.x - a.x, b.y - a.y);
    if (e < 1e-12) continue;
    if (e >= d) {
      // Here d is what remains on this segment. On a square of side 10, distance 25 loses 10 twice
      // and stops in segment 2 with d = 5, so f = 0.5.
      const double f = std::clamp(d / e, 0.0, 1.0);
      out.point = {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)};
      out.direction = {(b.x - a.x) / e, (b.y - a.y) / e};
      out.segment = static_cast<std::int64_t>(i);
      return out;
    }
    d -= e;
  }
  // Reached when no segment has length or rounding leaves a remainder past the last one; the
  // answer is the first point, with no direction set.
  return out;
}

bool isInsideOtherOutline(AppState& app, const DocObject& object) {
  if (!app.doc) return cutDirectionSense(app.toolpathForm.profile);
  std::vector<SelectedOutline> own;
  // The object need not be selected itself: its outline is flattened here, and a selected entry
  // with its own id is skipped.
  return insideOthers(app, object.id, flattenObjectOutline(object), selectedOutlines(app, own));
}

// The cut runs anticlockwise exactly when the outline's nesting flips the form's sense: the
// cut follows an anticlockwise outline, and runs against a clockwise one, when it does.
bool cutsAnticlockwise(AppState& app, const DocObject& object) {
  return isInsideOtherOutline(app, object);
}

LeadPreview leadPreview(AppState& app, const LeadPosition& lead) {
  LeadPreview out;
  if (!app.doc) return out;
  std::vector<SelectedOutline> own;
  const std::vector<SelectedOutline>& selected = selectedOutlines(app, own);
  // A lead can belong to a vector that is not selected. Its outline is then flattened anew, while
  // the nesting is still counted against the selected ones.
  const auto listed = std::ranges::find_if(
      selected, [&](const SelectedOutline& o) { return o.object->id == lead.id; });
  const DocObjectPtr object =
      listed != selected.end() ? listed->object : objectById(*app.doc, lead.id);
  if (!object) return out;
  LeadContext k;
  k.outline = listed != selected.end() ? listed->ring : flattenObjectOutline(*object);
  if (k.outline.size() <= 2) return out;
  k.params = &app.toolpathForm.profile;
  const bool sense = cutDirectionSense(*k.params);
  double along = 0;
  for (std::size_t i = 0; i < k.outline.size(); ++i) {
    const Vec2 a = k.outline[i], b = k.outline[(i + 1) % k.outline.size()];
    const double e = std::hypot(b.x - a.x, b.y - a.y);
    along += e;
    // The closing segment is included, so the last entry equals the full length.
    k.ends.push_back(along);
  }
  k.length = along;
  const bool e = insideOthers(app, object->id, k.outline, selected);
  k.anticlockwise = isCounterClockwise(k.outline);
  // For a clockwise outline with e true this is false: the cut visits the points in descending
  // order.
  k.followsOutline = k.anticlockwise == e;
  // The sense differs from the form's only after an odd number of flips, which is what makes a
  // hole.
  k.isHole = e != sense;
  if (k.params->side != csOnLine) {
    const ToolPtr tool = toolAt(app, app.toolpathForm.toolIdx);
    // Allowance 0.5 with a tool of diameter 6 gives 3.5; without a tool only the allowance counts.
    k.offset = k.params->allowance + (tool ? tool->diameter / 2 : 0);
  }
  const double in = finiteOrZero(lead.in), outAt = finiteOrZero(lead.out);
  const Anchor s = leadAnchor(k, in), f = leadAnchor(k, outAt);
  const bool leadSense = k.params->side == csOnLine ? e : sense;
  const LeadSettings& settings = k.params->lead;  // the positions are not read
  out.leadIn = leadInPoints(s.point, s.direction,
                            leadSideNormal(s.direction, k.params->side, leadSense), settings);
  // The anchor ends this list and begins the other, so neither is empty and front() and back()
  // below are valid even if a lead has no points.
  out.leadIn.push_back(s.point);
  out.leadOut = {f.point};
  for (const Vec2 p : leadOutPoints(
           f.point, f.direction, leadSideNormal(f.direction, k.params->side, leadSense), settings))
    out.leadOut.push_back(p);
  out.leadInStart = out.leadIn.front();
  out.leadOutEnd = out.leadOut.back();
  // Share of the outline between in and out along the cut. Following the outline, in 0.9 and out
  // 0.1 give -0.8, wrapped to 0.2: the stretch runs across the outline's start.
  double r = k.followsOutline ? outAt - in : in - outAt;
  r -= std::floor(r);
  // Near 0 or 1 the two positions coincide and no separate stretch is made.
  if (r > 1e-6 && r < 0.999999) {
    // Two samples per unit of length, held between 2 and 400: length 200 with r = 0.25 gives 100
    // steps and 101 points. The cap is tested before the cast, so a huge value never reaches it.
    const double samples = std::trunc(k.length * r * 2);
    const std::int64_t n =
        samples > 400 ? 400 : std::max<std::int64_t>(static_cast<std::int64_t>(samples), 2);
    // The fraction may run past 1 or below 0 on the way; pointAlong wraps it.
    const double sign = k.followsOutline ? 1 : -1;
    out.cutStretch.reserve(static_cast<std::size_t>(n + 1));
    for (std::int64_t i = 0; i <= n; ++i)
      out.cutStretch.push_back(
          leadAnchor(k, in + sign * static_cast<double>(i) / static_cast<double>(n) * r).point);
  }
  out.ok = true;
  return out;
}

std::int64_t leadIndexOf(AppState& app, std::int64_t objectId) {
  const std::vector<LeadPosition>& leads = leadList(app);
  for (std::size_t i = 0; i < leads.size(); ++i)
    if (leads[i].id == objectId) return static_cast<std::int64_t>(i);
  return -1;
}

std::int64_t pickOrAddLead(AppState& app, Vec2 point, double radius) {
  const ClosedVectorHit hit = nearestClosedVector(app, point, radius);
  if (hit.objectId == 0) return -1;
  std::vector<LeadPosition>& leads = leadList(app);
  std::int64_t index = leadIndexOf(app, hit.objectId);
  if (index >= 0) {
    LeadPosition& lead = leads[static_cast<std::size_t>(index)];
    const double oldIn = finiteOrZero(lead.in), oldOut = finiteOrZero(lead.out);
    lead.in = hit.t;
    // The lead-out keeps its distance from the lead-in: moving in from 0.2 to 0.5 takes out from
    // 0.3 to 0.6.
    lead.out = fraction(hit.t - oldIn + oldOut);
  } else {
    // A new lead begins and ends at the same place, so its preview has no cut stretch until the
    // two are pulled apart.
    leads.push_back({hit.objectId, hit.t, hit.t});
    index = static_cast<std::int64_t>(leads.size()) - 1;
  }
  MarkerDragState& drag = app.markerDrags;
  drag.hoverLead = index;
  // Dragging on from here moves the lead-in; 1 would mean the lead-out.
  drag.draggedLeadEnd = 0;
  drag.leadGrab = {point.x - hit.point.x, point.y - hit.point.y};
  app.redrawRequest = true;
  return index;
}

void startLeadDrag(AppState& app, std::int64_t index, std::uint8_t end, Vec2 point) {
  const std::vector<LeadPosition>& leads = leadList(app);
  if (index < 0 || index >= static_cast<std::int64_t>(leads.size())) return;
  MarkerDragState& drag = app.markerDrags;
  drag.draggedLeadEnd = end;
  drag.hoverLead = index;
  // Reset before the outline is looked up, so that a vector without one does not keep the offset
  // of an earlier drag.
  drag.leadGrab = {};
  const LeadPosition& lead = leads[static_cast<std::size_t>(index)];
  const Polyline outline = vectorOutline(app, lead.id);
  if (outline.empty()) return;
  const double t = finiteOrZero(end == 1 ? lead.out : lead.in);
  const Vec2 at = pointOnPolylineAt(outline, t * polylineLength(outline, true), true);
  drag.leadGrab = {point.x - at.x, point.y - at.y};
}

void dragLead(AppState& app, Vec2 point) {
  std::vector<LeadPosition>& leads = leadList(app);
  const MarkerDragState& drag = app.markerDrags;
  // Checked at each move, because the stored index alone does not show whether the list still has
  // that lead.
  if (drag.hoverLead < 0 || drag.hoverLead >= static_cast<std::int64_t>(leads.size())) return;
  LeadPosition& lead = leads[static_cast<std::size_t>(drag.hoverLead)];
  const Polyline outline = vectorOutline(app, lead.id);
  if (outline.size() < 3) return;
  // Taking off the grab offset keeps the marker at the distance from the pointer at which it was
  // picked up.
  const std::optional<double> t =
      outlineFraction(outline, {point.x - drag.leadGrab.x, point.y - drag.leadGrab.y});
  if (!t) return;
  // The lead-out moves alone, whereas moving the lead-in carries the lead-out along.
  if (drag.draggedLeadEnd == 1) {
    lead.out = *t;
  } else {
    const double oldIn = finiteOrZero(lead.in), oldOut = finiteOrZero(lead.out);
    lead.in = *t;
    lead.out = fraction(*t - oldIn + oldOut);
  }
  app.redrawRequest = true;
}

}  // namespace torlen
