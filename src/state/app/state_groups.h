#pragma once

// The groups of the application state that other parts of the program own. Each stands in its
// fixed place in AppState and is filled in place by its owner; until then a group holds only
// what the start-up gives an initial value, or nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "state/dock/dock.h"
#include "state/record_text.h"
#include "state/toolpathform/toolpathform.h"

namespace torlen {

struct StockSimObject;
struct Toolpath;
// GPU batches of the 3D scene and the documents of rich text, help and printed pages; held by
// counted reference, none until their owners exist.
struct LineBatchObject;
struct MeshBatchObject;
struct RichDoc;
struct HelpBook;
struct PageDoc;
struct UiWindow;

// The 2D and 3D views' centre, scale and mode flags.
struct ViewPointerState {
  double viewScale = 0;  // pixels per mm
};

// The pending picks of the active tool.
struct PendingList {};

// The hovered node or object.
struct HoverState {
  std::int64_t hoveredIndex = 0;  // -1: none
};

// The drawing-tool, array-copy and text forms.
struct DrawingFormState {
  double shapeWidth = 0, shapeHeight = 0;  // rectangle and ellipse
  double circleRadius = 0;
  double cornerRadius = 0;
  std::int64_t polygonSides = 0;
  std::int64_t starPoints = 0;
  double starInnerPercent = 0;  // of the outer radius
  std::int64_t arrayColumns = 0, arrayRows = 0;
  double arrayGapX = 0, arrayGapY = 0;
  std::string textFont;
  std::string text;
  double textHeight = 0;
  bool textBold = false, textItalic = false;
  double textCharSpacing = 0, textLineSpacing = 0;  // percent
  bool textWeld = false;
};

struct TraceImageState {};

// The smooth-vectors command and its preview.
struct CurveFitState {
  CurveFitOptions options;
};

struct InteractiveToolState {
  std::uint8_t addToSelectionToggle = 0;  // the toolbar's add-to-selection toggle, as a bool
};
struct ComponentDialogState {};
// The size fields' proportions: keepProportions links them, proportionsSkipZ leaves Z out.
struct ComponentSelectionState {
  bool keepProportions = false;
  bool proportionsSkipZ = false;
};
struct CommandState {};
struct FileChooserValues {};
struct ReliefUndoState {};
// The job being set up and built (named apart from the controller link's JobState).
struct ActiveJobState {};
struct NestState {};
struct ToolDbWindowState {};
struct MaterialDbWindowState {};
struct FileChooserState {};
// The open and sized flags of a floating window's state (open: shown from the next frame;
// sized cleared: sized and placed anew), for prompts that do not hold a floating window's own
// record yet.
struct PromptWindow {
  bool open = false;
  bool sized = false;
};

// The message shown by showMessageBox.
struct MessageBoxState {
  std::shared_ptr<UiWindow> window;  // made with the state
  std::string title;
  std::string text;
};

// The yes-or-no prompt filled by askConfirm.
struct ConfirmPromptState {
  std::shared_ptr<UiWindow> window;  // made with the state
  std::string title;
  std::string message;
  std::string confirmLabel;  // empty: "Yes"
  std::string cancelLabel;   // empty: "No"
  std::string cancelAction;  // handed on by the other button; may be empty
  std::string confirmAction;
};
struct AboutWindowState {};
struct ExampleDownloadState {};
struct FurtherWindowState {};
struct CrashReportState {};
struct UpdateWindowState {};
struct AgreementPageState {};
struct UnsavedPromptState {};
struct SplashState {};
struct DialogWindowsState {};
struct JobSetupValues {};

// What the 3D view keeps beside each toolpath: its GPU batch, then the lists the view fills.
struct ToolpathViewObj {
  std::shared_ptr<LineBatchObject> batch;  // the scene's LineBatch
};

// The previews of the 3D view's model tools.
struct ModelToolsState {
  std::vector<ToolpathViewObj> toolpathViews;
};

// The cutting simulation shown in the 3D view.
struct SimulationState {
  std::shared_ptr<StockSimObject> stock;
  double speed = 0;
  std::vector<std::shared_ptr<Toolpath>> toolpaths;  // being simulated
};

struct GcodePreviewState {};
struct ViewFrameValues {};
struct PhaseTimingState {};
struct CalcQueueState {};
struct TextEditingState {};
struct View2dInteraction {};
struct GuideState {};
struct PanelWindowsState {};
// The controller as the machine side last copied it from the link, and the chosen profile.
struct MachineSideState {
  bool connected = false;
  GrblSettings controllerSettings;   // read from the connected controller
  std::int64_t selectedMachine = 0;  // index into the machine profiles
};
struct GamepadState {};
struct InlayWizardState {};

struct SetupSheetsState {
  std::shared_ptr<PageDoc> pages;
};

struct QuoteWindowState {
  std::shared_ptr<PageDoc> pages;
};

struct NotesWindowState {};

// The Post Processor Editor, held by counted reference.
struct PostEditorState {};

struct ProjectNotesState {
  std::shared_ptr<RichDoc> notes, draft;
};

struct ToolpathListState {};
struct LabelledWidgets {};
struct PanelBookkeeping {
  std::int64_t activeSide = 0;  // the dock side last opened or brought forward
};

struct HelpViewerState {
  std::shared_ptr<HelpBook> book, searchBook;
};

struct PrintedManualState {
  std::shared_ptr<PageDoc> pages;
};

struct PrintDialogState {
  std::shared_ptr<PageDoc> pages;
};

}  // namespace torlen
