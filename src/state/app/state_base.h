#pragma once

// The headers and declarations the groups of the application state share.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>
#include "document/document.h"
#include "geometry/core/core.h"
#include "geometry/edit/edit.h"
#include "geometry/nest/nest.h"
#include "help/search/search.h"
#include "imaging/trace/trace.h"
#include "machine/controllerlink/controllerlink.h"
#include "machine/discovery/discovery.h"
#include "machine/machinejob/machinejob.h"
#include "machine/serial/serial.h"
#include "platform/gamepad/gamepad.h"
#include "platform/print/print.h"
#include "post/post_check.h"
#include "relief/mesh/mesh.h"
#include "relief/relief.h"
#include "richtext/layout/layout.h"
#include "service/crash/crash_record.h"
#include "service/examples/example_record.h"
#include "service/update/update_record.h"
#include "state/app/edit_tools.h"
#include "state/app/pointer.h"
#include "state/dock/dock.h"
#include "state/names.h"
#include "state/record_text.h"
#include "state/toolpathform/toolpathform.h"
#include "toolpaths/cutorder/cut_order_options.h"
#include "toolpaths/inlay/inlay.h"
#include "tools/toolsearch/toolsearch.h"

namespace torlen {

struct AppState;
struct StockSimObject;
struct StaticMeshObject;
struct KeepOut;
struct Toolpath;
struct ReachCheck;
struct FileJobWorker;
struct JobBuilder;
struct ToolpathPreviews;
struct ProbeWizardAnimation;
struct MouldingFormKept;
struct X11KeyWatch;
// GPU batches of the 3D scene and the documents of rich text, help and printed pages; held by
// counted reference, none until their owners exist.
struct LineBatchObject;
struct MeshBatchObject;
struct ArrowBatchObject;
struct SweptToolMesh;
struct HeightFieldSurfaceObject;
struct RichDoc;
struct RichEditor;
struct RichLayout;
struct GpuTextureObject;
struct HelpBook;
struct PageDoc;
struct PageImageObject;
struct UiWindow;
struct LogViewState;
struct Image;
struct TextEditor;

}  // namespace torlen
