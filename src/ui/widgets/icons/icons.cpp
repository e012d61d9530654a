/*
 * Maps icon values to their names and draws icons through the 2D renderer. The names sit in one
 * constant table indexed by the value of the enumerator, so a lookup is a bounds check and an
 * array read. Drawing wraps the renderer in a short-lived target and passes it to drawIconOn, the
 * same routine that the page template in the header calls with its own target.
 */
#include "ui/widgets/icons/icons.h"

#include <array>

namespace torlen {

namespace {

// Entries follow the order of the Icon enumerators, since the value is the index: icSave is 3 and
// finds the fourth string. Insert, remove or move an entry in both places together. More strings
// than kIconCount fail to compile, but fewer leave empty views at the end without an error.
constexpr std::array<std::string_view, kIconCount> kIconNames = {
    "icNone",        "icNew",         "icOpen",         "icSave",         "icUndo",
    "icRedo",        "icCut",         "icCopy",         "icPaste",        "icDelete",
    "icZoomIn",      "icZoomOut",     "icZoomFit",      "icPan",          "icSelect",
    "icNodeEdit",    "icRect",        "icCircle",       "icEllipse",      "icPolygon",
    "icStar",        "icPolyline",    "icBezier",       "icText",         "icArc",
    "icDimension",   "icMove",        "icScale",        "icRotate",       "icMirrorH",
    "icMirrorV",     "icAlign",       "icDistribute",   "icArray",        "icCircularArray",
    "icOffset",      "icJoin",        "icWeld",         "icSubtract",     "icIntersect",
    "icTrim",        "icFillet",      "icGroup",        "icUngroup",      "icProfile",
    "icPocket",      "icDrill",       "icVCarve",       "icEngrave",      "icFluting",
    "icInlay",       "icRough3D",     "icFinish3D",     "icTexture",      "icPrism",
    "icSimulate",    "icPlay",        "icPause",        "icStop",         "icReset",
    "icGcode",       "icSettings",    "icLayer",        "icEye",          "icEyeOff",
    "icLock",        "icUnlock",      "icPlus",         "icMinus",        "icClose",
    "icCheck",       "icChevronDown", "icChevronRight", "icChevronUp",    "icChevronLeft",
    "icGrid",        "icRuler",       "icSnap",         "icView2D",       "icView3D",
    "icViewTop",     "icViewIso",     "icViewFront",    "icViewSide",     "icMaterial",
    "icTool",        "icComponent",   "icImport",       "icExport",       "icShape",
    "icSculpt",      "icSmooth",      "icMirror3D",     "icSweep",        "icExtrude",
    "icRope",        "icEmboss",      "icClipart",      "icJob",          "icOrigin",
    "icInfo",        "icWarning",     "icSearch",       "icFolder",       "icDrag",
    "icLaser",       "icLaserFill",   "icLaserPicture", "icSheet",        "icMaterialDb",
    "icMachine",     "icConsole",     "icHome",         "icProbe",        "icPlug",
    "icPrint",       "icSpindle",     "icEdgeForm",     "icNotes",        "icListBullet",
    "icListNumber",  "icListTask",    "icQuote",        "icCodeBlock",    "icRule",
    "icTable",       "icImage",       "icLink",         "icIndent",       "icOutdent",
    "icHelp",        "icPanelFloat",  "icPanelDock",    "icPanelPopOut",  "icMoulding",
    "icWand",        "icThreadMill",  "icChamfer",      "icPhotoVCarve",  "icSkipBack",
    "icSkipForward", "icClock",       "icAvoid",        "icReduceHeight", "icFreehand",
    "icSmartCut",    "icTabs",        "icMultiSelect",  "icCloud",        "icTilt",
    "icFade",        "icPrice",
};

}  // namespace

std::string_view iconName(Icon icon) {
  const auto i = static_cast<std::size_t>(icon);
  // Icon is stored in a byte, so a cast can carry any value up to 255 while the table ends at 151.
  // The returned view points at a string literal and stays valid for the whole run.
  return i < kIconNames.size() ? kIconNames[i] : std::string_view();
}

void drawIcon(Renderer2D& r, Icon icon, const UiRect& rect, Color c, double width) {
  ScreenIconTarget target{r};
  drawIconOn(target, icon, rect, c, width);
}

}  // namespace torlen
