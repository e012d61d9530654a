#pragma once

namespace torlen {

// In a test build, TORLEN_TEST_HTTPS = "<CA file>:<port>" sends the program's HTTPS requests to
// a local server with that CA. A build for use has no seam: it does nothing.
void applyTestSeams();

// In a test build, TORLEN_TEST_NO_SPLASH = "1" starts the run without its splash, as a second
// copy starts, for the end-to-end runs that do not look at it. A build for use has no seam:
// false.
bool testSeamNoSplash();

}  // namespace torlen
