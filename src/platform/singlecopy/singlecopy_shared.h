#pragma once

// What the lock and the hand-off share within this folder.

#include <string>

namespace torlen {

// Whether this process holds the lock at that path.
bool holdsRunningLock(const std::string& lockPath);
// Listens on the hand-off socket of the lock's folder, replacing a socket file left behind.
void listenForHandoffs(const std::string& lockPath);
// Stops listening, drops the connections waiting for an answer and removes the socket file.
void stopHandoffs();

}  // namespace torlen
