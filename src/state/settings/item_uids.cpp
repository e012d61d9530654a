/*
 * Tracks when named items change and gives them ids. rememberItemHash records an item's content
 * without touching its time, and stampItem later compares against that record and sets the time
 * only on a difference. The records live in one table shared by the whole process and guarded by
 * its lock. The id functions are separate from it: itemUid derives an id from the names, freshUid
 * makes a new one, and ensureUids uses both to leave a list without empty or repeated ids.
 */
#include <farmhash.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/sha256.h"
#include "state/settings/settings.h"

namespace torlen {

namespace {

// Content hashes by "<group>:<item>", for the whole run.
struct ItemHashTable {
  // Guards hashes; the functions here hold it for every access to the map.
  std::mutex lock;
  std::unordered_map<std::string, std::uint64_t> hashes;
};

ItemHashTable& itemHashTable() {
  static ItemHashTable table;
  return table;
}

std::string itemHashKey(std::string_view group, std::string_view item) {
  std::string key;
  key.reserve(group.size() + 1 + item.size());
  key.append(group).append(":").append(item);
  return key;
}

std::uint64_t itemContentHash(std::string_view text) {
  return util::Fingerprint64(text.data(), text.size());
}

constexpr std::size_t kItemUidLength = 32;

}  // namespace

void rememberItemHash(std::string_view word, std::string_view name, std::string_view text) {
  // Hashing needs no shared state, so it is done before the lock is taken and long texts do not
  // hold up other threads.
  const std::uint64_t hash = itemContentHash(text);
  ItemHashTable& table = itemHashTable();
  std::lock_guard held(table.lock);
  table.hashes[itemHashKey(word, name)] = hash;
}

void forgetItemHashes() {
  ItemHashTable& table = itemHashTable();
  std::lock_guard held(table.lock);
  table.hashes.clear();
}

// An item without a record counts as changed and gets the time now. Items whose saved time should
// survive therefore need rememberItemHash with the same text first.
void stampItem(std::string_view word, std::string_view name, std::string_view text,
               double& modified, double now) {
  const std::uint64_t hash = itemContentHash(text);
  ItemHashTable& table = itemHashTable();
  std::lock_guard held(table.lock);
  auto [it, added] = table.hashes.try_emplace(itemHashKey(word, name), hash);
  if (!added && it->second == hash) return;
  it->second = hash;
  modified = now;
}

// The same two names give the same id in every run and on every machine. It is the first 32 of the
// digest's 64 hex characters.
std::string itemUid(std::string_view word, std::string_view name) {
  Sha256 hash;
  hash.update("torlen-item|");
  hash.update(word);
  hash.update("|");
  hash.update(name);
  return digestHex(hash.finish()).substr(0, kItemUidLength);
}

// The counter separates calls that fall on the same clock reading; the process id and the random
// seed separate processes running at the same time.
std::string freshUid() {
  static std::atomic<std::uint64_t> counter{0};
  static const std::uint64_t processSeed = std::random_device{}();
  const auto wall = std::chrono::system_clock::now().time_since_epoch().count();
  const auto steady = std::chrono::steady_clock::now().time_since_epoch().count();
  const std::string seed = "torlen-new-item|" + std::to_string(wall) + "|" +
                           std::to_string(steady) + "|" + std::to_string(counter++) + "|" +
                           std::to_string(::getpid()) + "|" + std::to_string(processSeed);
  return sha256Hex(seed).substr(0, kItemUidLength);
}

// The first holder of an id keeps it and later ones get a fresh one, so the order of the list
// matters. With two empty ids under the same name, the first gets the derived id and the second a
// fresh one. nameOf is called only for empty ids.
void ensureUids(std::span<std::string* const> uids, std::string_view word,
                const std::function<std::string(std::size_t index)>& nameOf) {
  std::unordered_set<std::string> seen;
  for (std::size_t i = 0; i < uids.size(); ++i) {
    std::string& uid = *uids[i];
    if (uid.empty()) {
      uid = itemUid(word, nameOf(i));
      if (seen.contains(uid)) uid = freshUid();
    } else if (seen.contains(uid)) {
      uid = freshUid();
    }
    seen.insert(uid);
  }
}

}  // namespace torlen
