#pragma once

// Starting a new toolpath of a kind: the form is named after the kind and the document's next
// toolpath number, with the tool and options last chosen for the kind, else a tool of a kind
// that suits the operation, and the cutting data of the job's material.

#include <cstdint>
#include <string_view>

namespace torlen {

struct AppState;

// Saves the toolpath form that was open, ends tab and lead editing, makes the kind the open form
// for a new toolpath named name + " " + (the toolpath count + 1), restores its remembered
// choices or picks a default tool, gives a Thread Mill form a Thread Mill and its pitch, and
// fills the rates from the tool unless they are custom.
void startToolpathOfKind(AppState& app, std::int64_t kind, std::string_view name);
// Copies the kind's remembered tool, clearance tool, flags and custom rates into the form, reading
// them from the settings' "lastForms" the first time in the run. A stored value of the wrong type,
// or a tool index outside the library, reads as its default; a parameter block the reader refuses
// is left out. True when the kind has remembered choices.
bool restoreFormState(AppState& app, std::int64_t kind);
// The flags of a fresh form (rest and keep tabs on, project and custom rates off, no clearance
// tool); the form's tool stays when it suits the kind, else the first library tool of the first
// suitable tool kind present becomes it.
void pickDefaultTool(AppState& app, std::int64_t kind);
// The tool kinds that suit the toolpath form of the kind, bit k for the ToolKind of value k; 0
// for a form that keeps its tool, or a value that is no toolpath form.
std::uint16_t toolKindMask(std::int64_t kind);

}  // namespace torlen
