#pragma once

namespace torlen {

// In a test build, TORLEN_TEST_HTTPS = "<CA file>:<port>" sends the program's HTTPS requests to
// a local server with that CA. A build for use has no seam: it does nothing.
void applyTestSeams();

}  // namespace torlen
