#pragma once

// The hand-over of a nest job to the worker, which tests replace to see a worker that cannot
// start, and the undo ending with a status text of its own.

#include <cstdint>
#include <functional>
#include <string_view>

#include "commands/edit/nest/nest.h"

namespace torlen {

using NestPostFn = std::function<std::int64_t(NestJob&&)>;
// An empty function goes back to postNestJob.
void setNestPost(NestPostFn post);
// undoNest with the status text given.
void undoNestWith(AppState& app, std::string_view status);

}  // namespace torlen
