#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace torlen {

// A hash table from 64-bit integers to plain values, in one array probed
// linearly: a font's character map and kerning pairs are built at every load,
// tens of thousands of entries, and a table of nodes would allocate each.
template <typename Value>
class IntMap {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  const Value* find(std::int64_t key) const {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = home(key);; i = (i + 1) & mask()) {
      const Slot& s = slots_[i];
      if (!s.used) return nullptr;
      if (s.key == key) return &s.value;
    }
  }
  bool contains(std::int64_t key) const { return find(key) != nullptr; }

  // The value of the key, entered as Value{} when absent.
  Value& operator[](std::int64_t key) {
    if ((size_ + 1) * 2 > slots_.size()) grow((size_ + 1) * 2);
    std::size_t i = home(key);
    while (slots_[i].used && slots_[i].key != key) i = (i + 1) & mask();
    Slot& s = slots_[i];
    if (!s.used) {
      s = {key, Value{}, true};
      ++size_;
    }
    return s.value;
  }

  void reserve(std::size_t count) {
    if (count * 2 > slots_.size()) grow(count * 2);
  }
  void clear() {
    slots_.clear();
    size_ = 0;
  }

  // Calls f(key, value) for every entry, in no particular order.
  template <typename F>
  void forEach(F&& f) const {
    for (const Slot& s : slots_) {
      if (s.used) f(s.key, s.value);
    }
  }

 private:
  struct Slot {
    std::int64_t key = 0;
    Value value{};
    bool used = false;
  };
  std::size_t mask() const { return slots_.size() - 1; }
  // Fibonacci hashing, the top bits of the product: keys that differ only in
  // their high half (pairs) or by a multiple of the table size (code points
  // of other planes) still spread.
  std::size_t home(std::int64_t key) const {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9E3779B97F4A7C15u) >>
                                    shift_);
  }
  void grow(std::size_t atLeast) {
    std::size_t capacity = 16;
    int bits = 4;
    while (capacity < atLeast) {
      capacity *= 2;
      ++bits;
    }
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.resize(capacity);
    shift_ = 64 - bits;
    for (const Slot& s : old) {
      if (!s.used) continue;
      std::size_t i = home(s.key);
      while (slots_[i].used) i = (i + 1) & mask();
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
  int shift_ = 60;  // 64 less log2 of the capacity
};

}  // namespace torlen
