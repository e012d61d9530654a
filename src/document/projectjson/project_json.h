#pragma once

// The project document's JSON: identification, job setup, layers, sheets and
// their stock, guides, model tabs, notes with their files, quotes, objects and
// toolpaths.

#include <nlohmann/json_fwd.hpp>

#include "document/document.h"
#include "document/projectjson/object_json.h"

namespace torlen {

struct ProjectLimits {
  std::int64_t pictureBytes = kMaxPictureBytes;  // RGBA of all pictures together
};

// The document as it is saved; the job holds the base stock.
nlohmann::ordered_json documentToJson(const Document& doc);
// FileFormatError "it is not a Torlen project file" unless "format" is
// "torlen"; "it was saved by a newer version of Torlen (project format <n>;
// this version reads up to 1)" for a "version" above 1 of any size; the
// picture limit's message; the errors of the objects and toolpaths read.
DocumentPtr documentFromJson(const nlohmann::ordered_json& node, const ProjectLimits& limits = {});

nlohmann::ordered_json jobToJson(const JobSetup& job);
// Every default of a new job for what is missing ("flipHorizontal" true).
JobSetup jobFromJson(const nlohmann::ordered_json& node);

nlohmann::ordered_json layerToJson(const Layer& layer);
LayerPtr layerFromJson(const nlohmann::ordered_json& node);

}  // namespace torlen
