#include "document/change_counters.h"

#include <atomic>
#include <bit>
#include <cstring>

namespace torlen {
namespace {

std::atomic<std::int64_t> stamps{0};

struct Digest {
  std::uint64_t h = 0x9e3779b97f4a7c15u;

  void add(std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15u + (h << 6) + (h >> 2);
    h *= 0xff51afd7ed558ccdu;
    h ^= h >> 33;
  }
  void add(const void* p) { add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p))); }
  void add(double d) { add(std::bit_cast<std::uint64_t>(d)); }
};

std::uint64_t structureDigest(const Document& doc) {
  Digest d;
  d.add(std::uint64_t{doc.objects.size()});
  for (const DocObjectPtr& object : doc.objects) {
    d.add(object.get());
    if (!object) continue;
    const DocObject& o = *object;
    d.add(static_cast<std::uint64_t>(o.id));
    d.add(std::uint64_t{o.kind});
    const std::vector<Vertex>& verts = o.path.verts;
    d.add(verts.data());
    d.add(std::uint64_t{verts.size()});
    if (!verts.empty()) {
      d.add(verts.front().p.x);
      d.add(verts.front().p.y);
      d.add(verts.back().p.x);
      d.add(verts.back().p.y);
    }
    d.add(std::uint64_t{o.outlines.size()});
    d.add(std::uint64_t{o.children.size()});
    d.add(o.bitmap.get());
    d.add(o.origin.x);
    d.add(o.origin.y);
  }
  return d.h;
}

}  // namespace

std::int64_t nextChangeStamp() { return stamps.fetch_add(1, std::memory_order_relaxed) + 1; }

std::int64_t objectsCounter(const Document& doc) { return doc.changed.objects; }

void noteObjectsChanged(Document& doc) { doc.changed.objects = nextChangeStamp(); }

void markToolpathEdit(Document& doc) { doc.changed.value = true; }

std::uint64_t selectionDigest(const Document& doc) {
  Digest d;
  for (const DocObjectPtr& object : doc.objects) {
    if (!object || !object->selected) continue;
    d.add(object.get());
    d.add(static_cast<std::uint64_t>(object->id));
  }
  d.add(~std::uint64_t{0});
  for (std::int64_t id : doc.selectionOrder) d.add(static_cast<std::uint64_t>(id));
  return d.h;
}

std::int64_t selectionCounter(Document& doc) {
  const std::uint64_t digest = selectionDigest(doc);
  if (digest != doc.changes.selectionDigest) {
    doc.changes.selectionDigest = digest;
    doc.changes.selection = nextChangeStamp();
  }
  return doc.changes.selection;
}

void refreshChangeCounters(Document& doc) {
  selectionCounter(doc);
  const std::uint64_t digest = structureDigest(doc);
  if (digest != doc.changes.structureDigest) {
    noteObjectsChanged(doc);
    doc.changes.structureDigest = digest;
  }
}

}  // namespace torlen
