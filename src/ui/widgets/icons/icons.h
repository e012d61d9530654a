#pragma once

// The vector icon set: 152 line drawings made in one colour at any size, drawn through the
// icon canvas on the 2D renderer or on a page.

#include <cstdint>
#include <string_view>

#include "ui/render/render.h"
#include "ui/widgets/icons/icon_canvas.h"

namespace torlen {

enum Icon : std::uint8_t {
  icNone = 0,
  icNew,
  icOpen,
  icSave,
  icUndo,
  icRedo,
  icCut,
  icCopy,
  icPaste,
  icDelete,
  icZoomIn,
  icZoomOut,
  icZoomFit,
  icPan,
  icSelect,
  icNodeEdit,
  icRect,
  icCircle,
  icEllipse,
  icPolygon,
  icStar,
  icPolyline,
  icBezier,
  icText,
  icArc,
  icDimension,
  icMove,
  icScale,
  icRotate,
  icMirrorH,
  icMirrorV,
  icAlign,
  icDistribute,
  icArray,
  icCircularArray,
  icOffset,
  icJoin,
  icWeld,
  icSubtract,
  icIntersect,
  icTrim,
  icFillet,
  icGroup,
  icUngroup,
  icProfile,
  icPocket,
  icDrill,
  icVCarve,
  icEngrave,
  icFluting,
  icInlay,
  icRough3D,
  icFinish3D,
  icTexture,
  icPrism,
  icSimulate,
  icPlay,
  icPause,
  icStop,
  icReset,
  icGcode,
  icSettings,
  icLayer,
  icEye,
  icEyeOff,
  icLock,
  icUnlock,
  icPlus,
  icMinus,
  icClose,
  icCheck,
  icChevronDown,
  icChevronRight,
  icChevronUp,
  icChevronLeft,
  icGrid,
  icRuler,
  icSnap,
  icView2D,
  icView3D,
  icViewTop,
  icViewIso,
  icViewFront,
  icViewSide,
  icMaterial,
  icTool,
  icComponent,
  icImport,
  icExport,
  icShape,
  icSculpt,
  icSmooth,
  icMirror3D,
  icSweep,
  icExtrude,
  icRope,
  icEmboss,
  icClipart,
  icJob,
  icOrigin,
  icInfo,
  icWarning,
  icSearch,
  icFolder,
  icDrag,
  icLaser,
  icLaserFill,
  icLaserPicture,
  icSheet,
  icMaterialDb,
  icMachine,
  icConsole,
  icHome,
  icProbe,
  icPlug,
  icPrint,
  icSpindle,
  icEdgeForm,
  icNotes,
  icListBullet,
  icListNumber,
  icListTask,
  icQuote,
  icCodeBlock,
  icRule,
  icTable,
  icImage,
  icLink,
  icIndent,
  icOutdent,
  icHelp,
  icPanelFloat,
  icPanelDock,
  icPanelPopOut,
  icMoulding,
  icWand,
  icThreadMill,
  icChamfer,
  icPhotoVCarve,
  icSkipBack,
  icSkipForward,
  icClock,
  icAvoid,
  icReduceHeight,
  icFreehand,
  icSmartCut,
  icTabs,
  icMultiSelect,
  icCloud,
  icTilt,
  icFade,
  icPrice,
};

inline constexpr int kIconCount = 152;

// The member's name ("icSave"); empty outside the enumeration.
std::string_view iconName(Icon icon);

}  // namespace torlen

#include "ui/widgets/icons/icon_set.h"

namespace torlen {

// The icon in the largest square centred in rect, queued on the renderer's current layer and
// clip. width is the base line width before the size factor (1 for the normal weight).
void drawIcon(Renderer2D& r, Icon icon, const UiRect& rect, Color c, double width);

// The same drawing on a page canvas, rect in the canvas's own units.
template <PageIconCanvas P>
void drawIcon(P& page, Icon icon, const UiRect& rect, Color c, double width) {
  PageIconTarget<P> target{page};
  drawIconOn(target, icon, rect, c, width);
}

}  // namespace torlen
