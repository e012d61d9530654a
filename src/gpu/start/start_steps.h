#pragma once

// Steps of the back-end choice that tests call.

#include <functional>
#include <string>
#include <string_view>

#include "gpu/start/start.h"

namespace torlen {

// The window opener and the fatal message that startGraphics uses (openOsWindow and
// reportFatal until set); nil puts the real one back.
using WindowOpener =
    std::function<OsWindowRef(std::string_view title, int width, int height, bool flag)>;
void setWindowOpener(WindowOpener opener);
void setFatalReporter(std::function<void(std::string_view where, std::string_view message)> f);
// Forgets the notices of an earlier start.
void forgetGraphicsNotices();
// The driver advice in the two messages.
extern const char* const kDriverAdvice;

}  // namespace torlen
