#pragma once

// One running copy per user. The copy that holds the lock (an flock on running.lock, which the
// kernel lets go of when the process ends or crashes) listens on a Unix-domain socket,
// handoff.sock, beside the lock file; a later copy started with files hands them over there and
// ends. Exactly one of the two opens the files: the receiver offers to take a record
// ("taking") and takes it only when the sender, still waiting, confirms ("yes"). Only records
// of this user's processes are taken. Nothing here raises, shows or logs anything; every
// operation runs on the UI thread.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace torlen {

// What the running copy takes from one hand-off record.
struct HandedFiles {
  std::vector<std::string> files;  // in record order
  std::string token;               // empty when the record had none
};

// $XDG_RUNTIME_DIR/torlen/running.lock when XDG_RUNTIME_DIR is a folder of this user's with
// mode 0700, else running.lock in the settings folder; "" when there is neither.
std::string runningLockPath();
// The process id the lock file holds (white space trimmed at both ends), or 0.
std::int64_t readLockPid(const std::string& lockPath);
// Whether a process of that id exists, has not ended (a zombie has) and runs a program file
// of this program's name.
bool isProcessRunning(std::int64_t pid);
// True exactly when another process holds the lock.
bool lockHeldByOther(const std::string& lockPath);
// Takes the lock for the life of the process unless another process holds it, writes this
// process's id as the file's contents and listens for hand-offs. Creates missing folders with
// mode 0700.
void claimLock(const std::string& lockPath);
// Stops listening, empties the lock file and lets go of the lock. The file stays: deleting it
// would let two later copies lock two different files.
void releaseLock(const std::string& lockPath);
// The lock file's folder, which holds the hand-off socket.
std::string handedFolder(const std::string& lockPath);
// Hands the files to the copy that holds the lock and waits up to waitMs for it to take them;
// true when it took them. False without sending anything when the list is empty, a path is
// empty or holds a line end, or no other process holds the lock. A token that holds a line end
// is left out.
bool handOffFiles(const std::string& lockPath, const std::vector<std::string>& files,
                  const std::string& token, int waitMs);
// The records handed over since the last call, in arrival order; empty for a process that does
// not hold the lock. Meant for every 250 ms of the frame loop: with nothing waiting it costs
// one accept call.
std::vector<HandedFiles> takeHandedFiles(const std::string& lockPath);

// The first step of start-up, before any window. The arguments that name existing files (not
// folders), made absolute against the current folder, go to the copy that holds the lock when
// none of them is a project (".torlen", any case) and another process holds the lock, with
// XDG_ACTIVATION_TOKEN as the token and 8 s to take them. True when it took them: the process
// then ends with exit code 0. Otherwise the lock is claimed (when no other process holds it)
// and the answer is false.
bool handOffOrClaimLock(const std::string& lockPath, std::span<const std::string> arguments);

}  // namespace torlen
