/*
 * Computes the hashes that tell whether what a toolpath was calculated from has changed.
 * toolpathSourceHash folds together the operation, its source paths and, where they matter, the
 * stock left by earlier toolpaths, avoid areas, tabs and the relief. stockKey does the same for a
 * list of toolpaths and the turn between two sides. Hashing moves, relief grids and source paths
 * is costly, so their results are cached, and a SourceHashPass adds a memo for the current thread
 * while it lives. What is mixed, and in which order, defines the result, so a change to either
 * makes earlier hashes stop matching.
 */
#include <farmhash.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <unordered_set>

#include "commands/calc/calc.h"
#include "commands/calc/calc_hash.h"
#include "document/object_query.h"
#include "document/stock.h"
#include "relief/compose.h"
#include "state/app_state.h"
#include "toolpaths/toolpath_bounds.h"
#include "tools/tool_json.h"

namespace torlen {

// Fingerprint64 is the farmhash function whose results stay the same across platforms and
// releases, unlike the Hash64 family that sourcesKey uses for keys held in memory.
std::uint64_t hashText(std::string_view text) {
  return util::Fingerprint64(text.data(), text.size());
}

namespace {

struct MovesHashEntry {
  std::uint64_t revision = 0;
  // The address is compared and not read through, so it does no harm if the moves it pointed at
  // are gone.
  const Move* storage = nullptr;
  std::size_t count = 0;
  std::uint64_t hash = 0;
};

// A cache of each toolpath's moves hash by its moves revision and storage, not application state.
std::unordered_map<std::int64_t, MovesHashEntry>& movesHashCache() {
  static std::unordered_map<std::int64_t, MovesHashEntry> cache;
  return cache;
}

struct ReliefHashEntry {
  // Used as an identity next to the generation; the cache does not read through it.
  const Relief* relief = nullptr;
  std::int64_t generation = 0;
  std::uint64_t hash = 0;
};

// The sources' share of a toolpath's source hash, under the key of the bytes it was read from.
struct SourcesShareEntry {
  std::uint64_t key = 0;
  std::uint64_t share = 0;
};

// A cache of those shares by toolpath id, not application state: its keys name the bytes.
std::unordered_map<std::int64_t, SourcesShareEntry>& sourcesShareCache() {
  // Each thread has its own map, so keptSourcesShare can hold a reference into it without a lock.
  thread_local std::unordered_map<std::int64_t, SourcesShareEntry> cache;
  return cache;
}

// A cache of each relief's grid hash by its generation, not application state.
std::vector<ReliefHashEntry>& reliefHashCache() {
  static std::vector<ReliefHashEntry> cache;
  return cache;
}

std::uint64_t mixVertexHash(std::uint64_t h, const Vertex& v) {
  h = hashMix(h, hashFloat(v.p.x));
  h = hashMix(h, hashFloat(v.p.y));
  h = hashMix(h, hashFloat(v.bulge));
  h = hashMix(h, static_cast<std::uint64_t>(v.kind));
  // Control points count for Bezier vertices alone, so values left in them on other kinds do not
  // change the hash.
  if (v.kind == skBezier) {
    h = hashMix(h, hashFloat(v.c1.x));
    h = hashMix(h, hashFloat(v.c1.y));
    h = hashMix(h, hashFloat(v.c2.x));
    h = hashMix(h, hashFloat(v.c2.y));
  }
  return h;
}

// What the thread's outermost SourceHashPass remembers; none outside one.
struct SourceHashMemo {
  // Keyed by address, so a tool must not be edited or freed while a pass is alive; the old hash
  // would be returned for it.
  std::unordered_map<const Tool*, std::uint64_t> toolHashes;
  // The top-level objects of doc that are avoid areas or groups, in document order: the others
  // leave an avoid-area hash as it is.
  const Document* doc = nullptr;
  // Plain pointers into the document: objects must not be added, removed or turned into avoid
  // areas during a pass, as the list is built once for a document.
  std::vector<const DocObject*> avoidCandidates;
};
thread_local SourceHashMemo* tSourceHashMemo = nullptr;

// Tabs count unless the form says keepTabs is the boolean false. Missing parameters, a missing
// form or a value of another type, such as 0, all mean that they are kept.
bool hashKeepsTabs(const Toolpath& toolpath) {
  const nlohmann::ordered_json& params = toolpath.params.get();
  if (!params.is_object()) return true;
  const auto form = params.find("form");
  if (form == params.end() || !form->is_object()) return true;
  const auto keep = form->find("keepTabs");
  if (keep == form->end()) return true;
  return !(keep->is_boolean() && !keep->get<bool>());
}

// The comparison is exact, so these names must match the stored opKind letter for letter.
bool tabbedOperation(std::string_view op) {
  return op == "Profile" || op == "Pocket" || op == "3D Roughing" || op == "3D Finishing";
}

bool usableToolpathFor(const Toolpath& tp, std::int64_t sheet) {
  return tp.sheet == sheet && tp.enabled && !tp.moves.empty();
}

}  // namespace

// Passes may be nested. Only the outermost on a thread creates the memo, and an inner one finds it
// and shares it.
SourceHashPass::SourceHashPass() : owner_(!tSourceHashMemo) {
  if (owner_) tSourceHashMemo = new SourceHashMemo();
}

// An inner pass leaves the memo in place. The outermost has to be destroyed last and on the thread
// that made it, since the pointer is thread-local.
SourceHashPass::~SourceHashPass() {
  if (!owner_) return;
  delete tSourceHashMemo;
  tSourceHashMemo = nullptr;
}

// Inside a pass, each tool is turned into text and hashed once, however many toolpaths share it.
std::uint64_t toolTextHash(const Tool& tool) {
  if (!tSourceHashMemo) return hashText(toolJsonText(tool));
  auto& hashes = tSourceHashMemo->toolHashes;
  const auto found = hashes.find(&tool);
  if (found != hashes.end()) return found->second;
  const std::uint64_t hash = hashText(toolJsonText(tool));
  hashes.emplace(&tool, hash);
  return hash;
}

std::uint64_t movesHash(const Toolpath& toolpath) {
  if (toolpath.moves.empty()) return 0;
  auto& cache = movesHashCache();
  const auto found = cache.find(toolpath.id);
  // All three marks must agree. An edit in place that keeps both storage and count is noticed
  // through movesRevision alone, so such an edit has to change the revision.
  if (found != cache.end() && found->second.revision == toolpath.movesRevision &&
      found->second.storage == toolpath.moves.data() &&
      found->second.count == toolpath.moves.size())
    return found->second.hash;
  std::uint64_t h = 0;
  for (const Move& m : toolpath.moves) {
    h = hashMix(h, hashInt(static_cast<std::uint64_t>(m.kind)));
    h = hashMix(h, hashFloat(m.x));
    h = hashMix(h, hashFloat(m.y));
    h = hashMix(h, hashFloat(m.z));
    h = hashMix(h, hashFloat(m.cx));
    h = hashMix(h, hashFloat(m.cy));
  }
  h = hashScramble(h);
  cache[toolpath.id] = {toolpath.movesRevision, toolpath.moves.data(), toolpath.moves.size(), h};
  return h;
}

// flipCount is the number of leading toolpaths cut before the stock is turned, as stockKeyBefore
// passes it. Every entry of the list must be non-null.
std::uint64_t stockKey(const std::vector<ToolpathPtr>& toolpaths, std::int64_t flipCount,
                       bool flipHorizontal, std::int64_t cells) {
  std::uint64_t h = 0;
  for (const ToolpathPtr& tp : toolpaths) {
    h = hashMix(h, static_cast<std::uint64_t>(tp->id));
    h = hashMix(h, movesHash(*tp));
    h = hashMix(h, hashFloat(tp->burnDepth));
    if (tp->tool) h = hashMix(h, toolTextHash(*tp->tool));
  }
  // Without a turn nothing is mixed in, so flipHorizontal has no effect on the key of stock cut
  // from one side.
  if (flipCount > 0) {
    h = hashMix(h, hashText("flip"));
    h = hashMix(h, hashInt(static_cast<std::uint64_t>(flipCount)));
    h = hashMix(h, hashInt(flipHorizontal ? 1 : 0));
  }
  // A count of 1536 adds nothing to the key, while 2048, for example, adds the word "grid" and the
  // number.
  if (cells != 1536) {
    h = hashMix(h, hashText("grid"));
    h = hashMix(h, hashInt(static_cast<std::uint64_t>(cells)));
  }
  return hashFinish(h);
}

// calcGroup goes before editGroup, and a value that is zero or not an integer is passed over:
// calcGroup 0 with editGroup 7 gives 7. With neither, the toolpath forms a group of its own under
// its id.
std::int64_t calcGroupOf(const Toolpath& toolpath) {
  const nlohmann::ordered_json& params = toolpath.params.get();
  if (!params.is_object()) return toolpath.id;
  for (const char* key : {"calcGroup", "editGroup"}) {
    const auto it = params.find(key);
    if (it != params.end() && it->is_number_integer() && it->get<std::int64_t>() != 0)
      return it->get<std::int64_t>();
  }
  return toolpath.id;
}

// Gives the toolpaths of side 0 when side 1 of a double-sided job is asked for, and an empty list
// in every other case.
std::vector<ToolpathPtr> otherSideToolpaths(const AppState& app, std::int64_t side,
                                            std::int64_t sheet) {
  std::vector<ToolpathPtr> out;
  if (!app.doc || !app.doc->job.doubleSided || side != 1) return out;
  for (const ToolpathPtr& tp : app.doc->toolpaths)
    if (tp && tp->side == 0 && usableToolpathFor(*tp, sheet)) out.push_back(tp);
  return out;
}

std::vector<ToolpathPtr> toolpathsBeforeGroup(const AppState& app, std::int64_t side,
                                              std::int64_t sheet, std::int64_t group) {
  std::vector<ToolpathPtr> out;
  if (!app.doc) return out;
  const bool twoSided = app.doc->job.doubleSided;
  for (const ToolpathPtr& tp : app.doc->toolpaths) {
    if (!tp) continue;
    // The walk ends at the first member of the group, even a disabled or empty one, since this
    // test comes before the usable one. Group 0 does not stop it, so the whole document is walked.
    if (group != 0 && calcGroupOf(*tp) == group) break;
    if (usableToolpathFor(*tp, sheet) && (!twoSided || tp->side == side)) out.push_back(tp);
  }
  return out;
}

std::uint64_t stockKeyBefore(AppState& app, const Toolpath& toolpath) {
  std::vector<ToolpathPtr> list = otherSideToolpaths(app, toolpath.side, toolpath.sheet);
  // Counted before the toolpaths of this side are added, so it marks the turn: 2 from the other
  // side and 3 before the group give a list of 5 with the turn after the second.
  const auto lead = static_cast<std::int64_t>(list.size());
  for (ToolpathPtr& tp :
       toolpathsBeforeGroup(app, toolpath.side, toolpath.sheet, calcGroupOf(toolpath)))
    list.push_back(std::move(tp));
  return stockKey(list, lead, app.doc->job.flipHorizontal, simCellsFor(app.doc->job));
}

// Returns h unchanged for an object that is neither an avoid area nor a group holding one.
// toolpathSourceHash relies on this when it skips such objects in a pass.
std::uint64_t hashAvoidAreas(const DocObject& object, std::uint64_t h) {
  if (object.avoid) {
    h = hashMix(hashMix(hashMix(h, hashText("avoid")), hashFloat(object.clearance)),
                object.passOver ? 1 : 0);
    forEachObjectPath(object, [&](const Path& path) {
      // Open paths enclose nothing to avoid, so they leave the hash alone.
      if (!path.closed) return;
      for (const Vertex& v : path.verts) h = mixVertexHash(h, v);
    });
    return h;
  }
  if (object.kind == okGroup)
    for (const DocObjectPtr& child : object.children)
      if (child) h = hashAvoidAreas(*child, h);
  return h;
}

std::uint64_t reliefGridHash(Relief& relief) {
  // A dirty relief is refreshed first, so that the grid and the generation compared below belong
  // to its current state.
  if (relief.dirty) refreshRelief(relief);
  if (!relief.composed || relief.composed->data.empty()) return 0;
  auto& cache = reliefHashCache();
  for (const ReliefHashEntry& e : cache)
    if (e.relief == &relief && e.generation == relief.generation) return e.hash;
  const std::vector<float>& data = relief.composed->data;
  std::uint64_t h = 0;
  for (const float v : data) {
    // The exact bits are hashed, lowest byte first, so even the smallest change of a height
    // counts. 1.0f has the bits 0x3f800000 and is mixed as 0x00, 0x00, 0x80, 0x3f.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    h = hashMix(h, bits & 0xffu);
    h = hashMix(h, (bits >> 8) & 0xffu);
    h = hashMix(h, (bits >> 16) & 0xffu);
    h = hashMix(h, bits >> 24);
  }
  h = hashScramble(h);
  // The relief's older entry is removed before the new one goes in. At most two entries remain,
  // and the oldest makes room.
  std::erase_if(cache, [&](const ReliefHashEntry& e) { return e.relief == &relief; });
  cache.push_back({&relief, relief.generation, h});
  if (cache.size() > 2) cache.erase(cache.begin());
  return h;
}

namespace {

// The operation and its source objects' paths: the first share of a toolpath's source hash.
std::uint64_t sourcesShare(const Toolpath& toolpath, const std::vector<DocObjectPtr>& sources) {
  std::uint64_t h = hashText(toolpath.opKind);
  for (std::size_t k = 0; k < sources.size(); ++k) {
    // sources has to run parallel to toolpath.sourceIds, with a null entry for an id that was not
    // found.
    const std::int64_t id = toolpath.sourceIds[k];
    const DocObject* object = sources[k].get();
    if (!object) {
      // The id is mixed in with a marker, so deleting a source object changes the hash, and so
      // does a different missing id.
      h = hashMix(hashMix(h, hashText("missing")), static_cast<std::uint64_t>(id));
      continue;
    }
    if (object->kind == okBitmap) {
      h = hashMix(h, hashFloat(object->origin.x));
      h = hashMix(h, hashFloat(object->origin.y));
      h = hashMix(h, hashFloat(object->size.x));
      h = hashMix(h, hashFloat(object->size.y));
      if (object->bitmap) {
        h = hashMix(h, static_cast<std::uint64_t>(object->bitmap->width));
        h = hashMix(h, static_cast<std::uint64_t>(object->bitmap->height));
        h = hashMix(h, object->bitmap->pixels.size());
      }
    }
    forEachObjectPath(*object, [&](const Path& path) {
      h = hashMix(h, path.closed ? 1 : 0);
      for (const Vertex& v : path.verts) h = mixVertexHash(h, v);
    });
  }
  return h;
}

// A fast hash of every byte sourcesShare reads (the vertices whole, padding included), so that
// any edit of them, in place or not, changes it: reading the bytes costs a fraction of mixing
// each coordinate into the share.
std::uint64_t sourcesKey(const Toolpath& toolpath, const std::vector<DocObjectPtr>& sources) {
  // Whatever sourcesShare reads must be read here too. A field added there alone could change
  // without changing the key, and the old share would be kept.
  std::uint64_t key = util::Hash64(toolpath.opKind.data(), toolpath.opKind.size());
  const auto mix = [&key](const void* data, std::size_t size) {
    key = util::Hash64WithSeed(static_cast<const char*>(data), size, key);
  };
  mix(toolpath.sourceIds.data(), toolpath.sourceIds.size() * sizeof(std::int64_t));
  for (const DocObjectPtr& source : sources) {
    const DocObject* object = source.get();
    // Marks each place as found or missing, so an object that disappears changes the key even if
    // it had no paths.
    const std::uint64_t present = object ? 1 : 0;
    mix(&present, sizeof present);
    if (!object) continue;
    if (object->kind == okBitmap) {
      const double place[4] = {object->origin.x, object->origin.y, object->size.x, object->size.y};
      mix(place, sizeof place);
      if (object->bitmap) {
        const std::uint64_t sizes[3] = {static_cast<std::uint64_t>(object->bitmap->width),
                                        static_cast<std::uint64_t>(object->bitmap->height),
                                        object->bitmap->pixels.size()};
        mix(sizes, sizeof sizes);
      }
    }
    forEachObjectPath(*object, [&](const Path& path) {
      // The vertex count goes in ahead of the vertices, so moving a vertex from the end of one
      // path to the start of the next still changes the key.
      const std::uint64_t shape[2] = {path.closed ? 1u : 0u, path.verts.size()};
      mix(shape, sizeof shape);
      mix(path.verts.data(), path.verts.size() * sizeof(Vertex));
    });
  }
  return key;
}

// sourcesShare, taken again only when the bytes it reads changed since the last time.
std::uint64_t keptSourcesShare(const Document& doc, const Toolpath& toolpath) {
  const std::vector<DocObjectPtr> sources = objectsByIds(doc, toolpath.sourceIds);
  const std::uint64_t key = sourcesKey(toolpath, sources);
  auto& cache = sourcesShareCache();
  SourcesShareEntry& entry = cache[toolpath.id];
  // A new entry starts with key 0, so a computed key of 0 would look like a match and return a
  // share that was not calculated. That case is therefore calculated each time.
  if (entry.key != key || key == 0) entry = {key, sourcesShare(toolpath, sources)};
  // Copied out before the clean-up, which may erase this very entry if the toolpath is not in the
  // document.
  const std::uint64_t share = entry.share;
  // Entries of toolpaths that are gone go once they outnumber the toolpaths.
  if (cache.size() > 2 * doc.toolpaths.size() + 8) {
    std::unordered_set<std::int64_t> ids;
    for (const ToolpathPtr& tp : doc.toolpaths)
      if (tp) ids.insert(tp->id);
    std::erase_if(cache, [&](const auto& item) { return !ids.contains(item.first); });
  }
  return share;
}

}  // namespace

// Needs an open document. A caller that already has the stock key passes it in, and 0 means that
// it is worked out here if needed.
std::int64_t toolpathSourceHash(AppState& app, const Toolpath& toolpath, std::uint64_t stockKeyIn) {
  const Document& doc = *app.doc;
  std::uint64_t h = keptSourcesShare(doc, toolpath);
  // Earlier toolpaths matter only to toolpaths that are projected or limited to rest stock, so the
  // others skip the costly stock key.
  if (isProjectedOrRested(toolpath))
    h = hashMix(h, stockKeyIn != 0 ? stockKeyIn : stockKeyBefore(app, toolpath));
  const bool twoSided = doc.job.doubleSided;
  const auto onToolpathsStock = [&](const DocObject& object) {
    return object.sheet == toolpath.sheet && (!twoSided || object.side == toolpath.side);
  };
  if (tSourceHashMemo) {
    SourceHashMemo& memo = *tSourceHashMemo;
    // The list is built for one document and rebuilt if a toolpath of another is hashed in the
    // same pass. Sheet and side are tested later because they differ from toolpath to toolpath.
    if (memo.doc != &doc) {
      memo.doc = &doc;
      memo.avoidCandidates.clear();
      for (const DocObjectPtr& object : doc.objects)
        if (object && (object->avoid || object->kind == okGroup))
          memo.avoidCandidates.push_back(object.get());
    }
    for (const DocObject* object : memo.avoidCandidates)
      if (onToolpathsStock(*object)) h = hashAvoidAreas(*object, h);
  } else {
    // Without a memo every object is visited. The hash comes out the same, since the objects left
    // out of the list would not change it.
    for (const DocObjectPtr& object : doc.objects)
      if (object && onToolpathsStock(*object)) h = hashAvoidAreas(*object, h);
  }
  if (hashKeepsTabs(toolpath) && !doc.modelTabs.empty() && tabbedOperation(toolpath.opKind)) {
    bool matched = false;
    for (const ModelTab& tab : doc.modelTabs) {
      if (tab.sheet != toolpath.sheet) continue;
      matched = true;
      h = hashMix(h, hashFloat(tab.x));
      h = hashMix(h, hashFloat(tab.y));
      h = hashMix(h, hashFloat(tab.dx));
      h = hashMix(h, hashFloat(tab.dy));
    }
    // The shared tab sizes count only if this sheet has a tab, so changing tabWidth leaves
    // toolpaths on sheets without tabs as they are.
    if (matched) {
      h = hashMix(h, hashText("tabs"));
      h = hashMix(h, hashFloat(doc.tabWidth));
      h = hashMix(h, hashFloat(doc.tabThickness));
      h = hashMix(h, hashFloat(modelTopOfSide(app, toolpath.side)));
    }
  }
  if ((toolpath.opKind == "3D Roughing" || toolpath.opKind == "3D Finishing") && app.relief) {
    // In a double-sided job each side has its own relief, so editing one side's relief need not
    // affect the toolpaths of the other.
    const ReliefRef r = twoSided ? reliefOfSide(app, toolpath.side) : app.relief;
    h = hashMix(h, reliefGridHash(*r));
    h = hashMix(h, hashFloat(r->modelTop));
    h = hashMix(h, hashFloat(doc.job.thickness));
    h = hashMix(h, hashFloat(r->ox));
    h = hashMix(h, hashFloat(r->oy));
  }
  // The cast keeps the bits, so the result may be negative and should be compared for equality
  // only.
  return static_cast<std::int64_t>(hashFinish(h));
}

}  // namespace torlen
