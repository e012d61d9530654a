#include "state/app/own_window.h"

namespace torlen {

void destroyOwnWindow(OwnWindowRef& window) { window.reset(); }

}  // namespace torlen
