#pragma once

// Leaving the current form or tool: the one place that finishes or abandons its work. Also the
// steps it shares with other commands: ending on-canvas text editing, cancelling a trace,
// joining Smart Cut's pieces, putting back the live previews of the component tools, and the two
// change markers every edit ends with.

#include <atomic>
#include <cstdint>

namespace torlen {

struct AppState;

// The keyboard-focus id of on-canvas text editing: the eight bytes of "TorlenTX", most
// significant first. It stands apart from the hashed ids of widget labels.
inline constexpr std::uint64_t kCanvasTextFocusId = 0x546f726c656e5458ULL;

// Finishes the step of the form or mode being left (cancels a trace, joins Smart Cut's pieces,
// leaves Fillet, reverts a live preview, remembers a toolpath form's values), releases the
// keyboard from the text editors, closes the form and clears the drawing tools' transient state;
// Select, Node Edit and Pan stay, every other drawing mode becomes Select. An error of a step
// ends it at once and leaves the form open.
void endTool(AppState& app);
// Ends on-canvas text editing; a text left holding only white space is removed, together with
// the undo step its edit opened when nothing was recorded since.
void endTextEdit(AppState& app);
void endTabEditing(AppState& app);
void endLeadEditing(AppState& app);

// The generation of trace request the UI wants; the trace worker abandons any other at its next
// progress report. Read and written with sequentially consistent operations.
std::atomic<std::int64_t>& currentTraceGeneration(AppState& app);
// The generation for the next trace request or cancellation, above both the state's last one and
// the one published, which it becomes; OverflowError "too many trace requests" at the limit.
std::int64_t takeNextTraceGeneration(AppState& app);
// A trace request is in flight: posted and neither collected nor cancelled.
bool traceInFlight(const AppState& app);
// Makes the trace in flight stale (the next generation is published) and forgets it, with a
// pending apply. Nothing when none is in flight. OverflowError "too many trace requests" when the
// generation counter is exhausted.
void cancelTrace(AppState& app);

// Leaves Smart Cut; with "Join the pieces that meet when done" the pieces it cut whose ends meet
// within 0.001 mm, layer by layer, become one path each under one undo step "Join cut vectors".
// Pieces since deleted, closed, reduced to one point or no longer top-level are skipped.
void joinCutVectors(AppState& app);

// Each puts back the components that still hold the tool's preview grid (another grid means a
// later command changed them) and forgets the preview.
void revertSmoothPreview(AppState& app);
void revertReduceHeightPreview(AppState& app);
void revertFadeTiltPreview(AppState& app);
// Puts the tops recorded by the Fade/Tilt preview back where they were.
void restoreComponentTops(AppState& app);

// The views rebuild what they draw of the vectors, the objects change counter advances and a
// waiting simulation display step is dropped.
void markDocumentChanged(AppState& app);
// The live relief is composed again and the 3D view redrawn.
void markReliefChanged(AppState& app);

}  // namespace torlen
