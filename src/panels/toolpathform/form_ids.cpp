/*
 * Holds the fixed texts of the toolpath forms and looks them up by feature key. The three public
 * functions share one search over a constant table and differ in the field they return and in
 * their answer for a key that has no entry. Nothing here changes at run time, so the calls need no
 * order or setup.
 */
#include <array>
#include <string>
#include <string_view>

#include "panels/toolpathform/toolpathform.h"
#include "state/toolpathform/feature_keys.h"

namespace torlen {

namespace {

// The views point at string literals, which live as long as the program, so an entry can be copied
// or its views handed out freely.
struct ToolpathFormText {
  FeatureKey kind;
  std::string_view id;  // also the help anchor
  std::string_view title;
  std::string_view help;
};

// The array size is part of the type and must grow with the list. One entry too many does not
// compile, but one too few does: the spare slot is filled with a zero kind and empty texts, and
// could match a lookup for key 0. toolFormTitle lists the same 19 kinds in its switch, so a new
// kind needs a case there to get its heading.
constexpr std::array<ToolpathFormText, 19> kToolpathForms{{
    {fkProfile, "profile", "Profile Toolpath",
     "Cuts along the selected vectors on the outside, inside or on the line."},
    {fkPocket, "pocket", "Pocket Toolpath", "Clears the area inside the selected closed vectors."},
    {fkDrill, "drill", "Drilling Toolpath", "Drills at the centre of each selected vector."},
    {fkVCarve, "vcarve", "V-Carve / Engraving Toolpath",
     "Carves the selected closed vectors with a V-bit, following the medial axis."},
    {fkEngrave, "engrave", "Quick Engrave",
     "Traces the selected vectors on the line at a fixed depth."},
    {fkRough3D, "rough-3d", "3D Roughing Toolpath",
     "Removes bulk material above the relief in Z-level slices."},
    {fkFinish3D, "finish-3d", "3D Finishing Toolpath",
     "Follows the relief surface with a fine stepover."},
    {fkFluting, "fluting", "Fluting Toolpath",
     "Follows open vectors with the depth ramping in and out."},
    {fkPrism, "prism", "Prism Carving",
     "V-bit bevels rising from the vector outline to a ridge or flat top. Pocket the surrounding "
     "area separately to the same depth."},
    {fkInlay, "inlay", "Inlay Toolpath",
     "Female: the pocket the inlay goes in. Male: the inlay piece left standing with a band "
     "cleared around it. A V-bit gives sloped walls that wedge tight; an end mill gives straight "
     "walls."},
    {fkTexture, "texture", "Texture Toolpath",
     "Random overlapping strokes of a ball nose scooping in and out of the surface, like a "
     "hand-textured surface."},
    {fkLaserCut, "laser-cut", "Laser Cut",
     "Follows the selected vectors with the beam, offset by half the kerf to the chosen side. The "
     "beam stays at the focus height; several passes cut thicker material."},
    {fkLaserFill, "laser-fill", "Laser Fill",
     "Fills the inside of the selected closed vectors with parallel burns, or rings that follow "
     "the outline inwards, the beam off between them."},
    {fkLaserPicture, "laser-picture", "Laser Picture",
     "Engraves the selected image line by line, the power following its darkness."},
    {fkEdgeForm, "edge-form", "Edge Form Toolpath",
     "Runs a form tool along the selected vectors at one height, its cutting part reaching into "
     "the edge: mouldings, slots and undercuts."},
    {fkMoulding, "moulding", "Moulding Toolpath",
     "Sweeps a profile along drive rails. Select the drive rail(s), then Shift-click the profile "
     "vector last."},
    {fkThreadMill, "thread-mill", "Thread Milling Toolpath",
     "Cuts a thread round the centre of each selected vector by helical interpolation, inside a "
     "hole or round a stud."},
    {fkChamfer, "chamfer", "Chamfer Toolpath",
     "Bevels the edges along the selected vectors: a V-bit's flank cuts the slope, or any other "
     "tool at the angle you set."},
    {fkPhotoVCarve, "photo-vcarve", "Photo V-Carve",
     "Carves the selected image as rows of V-bit grooves: deep, wide grooves where it is dark, "
     "shallow narrow ones (or none) where it is light."},
}};

// Searches from the front, so the first of two entries with the same kind would win. The loop
// variable is a reference on purpose: the address returned is that of the table entry and stays
// valid, where a copy would be gone after the loop. Keys of other tools, such as fkRect, give
// null, and each caller handles that.
const ToolpathFormText* formTextOf(std::int64_t kind) {
  for (const ToolpathFormText& entry : kToolpathForms)
    if (entry.kind == kind) return &entry;
  return nullptr;
}

}  // namespace

// Returns an owned string and is never empty for the present table: fkRough3D gives "rough-3d",
// while a key without an entry, such as fkPreview, gives the general "toolpaths".
std::string toolpathFormId(std::int64_t kind) {
  const ToolpathFormText* entry = formTextOf(kind);
  return std::string(entry ? entry->id : "toolpaths");
}

// Unlike the id, a missing title has no substitute: the view is empty. toolFormTitle passes this
// result on for the toolpath kinds, so the wording is kept in one place.
std::string_view toolpathFormTitle(std::int64_t kind) {
  const ToolpathFormText* entry = formTextOf(kind);
  return entry ? entry->title : std::string_view();
}

// Empty for a key without an entry, so a caller can test for that before giving the text any room.
std::string_view toolpathFormHelp(std::int64_t kind) {
  const ToolpathFormText* entry = formTextOf(kind);
  return entry ? entry->help : std::string_view();
}

}  // namespace torlen
