/*
 * Keeps the lines of a text in blocks that several EditorLines can share, so that an undo snapshot
 * need not duplicate the text. locate turns a line number into a block and an offset. A change of
 * text goes through writable, which unshares the block, and restart renumbers the blocks when line
 * counts have changed. Widths are cached at three levels: line, block and whole text.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/errors.h"
#include "ui/texteditor/texteditor.h"

namespace torlen {

namespace {

// Lines per block when a run of lines is cut into blocks; a block grows to twice this before
// it is cut again. One keystroke then copies about this many lines into the history.
constexpr std::size_t kLinesPerBlock = 128;
// NaN equals nothing, itself included, so the test for it is std::isnan and not ==.
constexpr double kLineUnmeasured = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// The widths are those measured with key at size; NaN for a line not measured since it
// changed, widest -1 while any is NaN.
struct EditorLines::Block {
  std::vector<std::string> lines;
  // Entry i belongs to lines[i]; insert and erase change both lists together.
  std::vector<double> widths;
  double widest = -1;
  const void* key = nullptr;
  double size = 0;
};

EditorLines::EditorLines(std::vector<std::string> lines) { insert(0, std::move(lines)); }

const std::string& EditorLines::operator[](std::size_t i) const {
  if (i >= count_) throw IndexError("line " + std::to_string(i) + " is beyond the text");
  const auto [b, o] = locate(i);
  return blocks_[b]->lines[o];
}

std::vector<std::string> EditorLines::toVector() const {
  std::vector<std::string> out;
  out.reserve(count_);
  for (const BlockRef& b : blocks_) out.insert(out.end(), b->lines.begin(), b->lines.end());
  return out;
}

bool operator==(const EditorLines& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  std::size_t i = 0;
  for (const auto& block : a.blocks_)
    for (const std::string& line : block->lines)
      if (line != b[i++]) return false;
  return true;
}

std::pair<std::size_t, std::size_t> EditorLines::locate(std::size_t i) const {
  for (std::size_t h = hint_; h < blocks_.size() && h <= hint_ + 1; ++h)
    if (i >= starts_[h] && i - starts_[h] < blocks_[h]->lines.size()) {
      hint_ = h;
      return {h, i - starts_[h]};
    }
  const auto it = std::upper_bound(starts_.begin(), starts_.end(), i);
  const std::size_t b = static_cast<std::size_t>(it - starts_.begin()) - 1;
  hint_ = b;
  return {b, i - starts_[b]};
}

// A change to a block's lines must start here. A block with another holder is cloned first, or the
// edit would show there too. Both cached maxima are dropped, while the widths of untouched lines
// stay.
EditorLines::Block& EditorLines::writable(std::size_t block) {
  widest_ = -1;
  BlockRef& ref = blocks_[block];
  if (ref.use_count() > 1) ref = std::make_shared<Block>(*ref);
  ref->widest = -1;
  return *ref;
}

// Must follow a change in the number of lines or blocks. Blocks of 128, 128 and 44 lines give
// starts 0, 128, 256 and a count of 300. hint_ returns to 0 since its block may be gone.
void EditorLines::restart() {
  starts_.resize(blocks_.size());
  std::size_t at = 0;
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    starts_[b] = at;
    at += blocks_[b]->lines.size();
  }
  count_ = at;
  hint_ = 0;
}

void EditorLines::set(std::size_t i, std::string text) {
  if (i >= count_) throw IndexError("line " + std::to_string(i) + " is beyond the text");
  const auto [b, o] = locate(i);
  Block& block = writable(b);
  block.lines[o] = std::move(text);
  block.widths[o] = kLineUnmeasured;
}

void EditorLines::insert(std::size_t at, std::vector<std::string> lines) {
  if (lines.empty()) return;
  if (at > count_) throw IndexError("line " + std::to_string(at) + " is beyond the text");
  if (blocks_.empty()) {
    std::vector<double> widths(lines.size(), kLineUnmeasured);
    blocks_ = cutIntoBlocks(lines, widths, nullptr, 0);
    widest_ = -1;
    restart();
    return;
  }
  std::size_t b = 0, o = 0;
  // An append has no line for locate to find, so the end of the last block is used.
  if (at == count_) {
    b = blocks_.size() - 1;
    o = blocks_[b]->lines.size();
  } else {
    std::tie(b, o) = locate(at);
  }
  Block& block = writable(b);
  const std::size_t n = lines.size();
  block.lines.insert(block.lines.begin() + static_cast<std::ptrdiff_t>(o),
                     std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
  block.widths.insert(block.widths.begin() + static_cast<std::ptrdiff_t>(o), n, kLineUnmeasured);
  // A block of 256 lines that gains one is cut into 128, 128 and 1. After writable the block is
  // unshared, so its strings may be moved out.
  if (block.lines.size() > 2 * kLinesPerBlock) {
    auto pieces = cutIntoBlocks(block.lines, block.widths, block.key, block.size);
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b), pieces.begin(), pieces.end());
  }
  restart();
}

void EditorLines::erase(std::size_t first, std::size_t last) {
  last = std::min(last, count_);
  if (first >= last) return;
  const auto [b0, o0] = locate(first);
  // last is exclusive, so last - 1 is the final line removed. With blocks of 128, 128 and 44,
  // erase(100, 260) cuts offsets 0 to 3 of block 2 and 100 to 127 of block 0, and drops block 1
  // whole.
  const auto [b1, o1] = locate(last - 1);
  const auto cut = [&](std::size_t b, std::size_t from, std::size_t to) {
    Block& block = writable(b);
    block.lines.erase(block.lines.begin() + static_cast<std::ptrdiff_t>(from),
                      block.lines.begin() + static_cast<std::ptrdiff_t>(to));
    block.widths.erase(block.widths.begin() + static_cast<std::ptrdiff_t>(from),
                       block.widths.begin() + static_cast<std::ptrdiff_t>(to));
  };
  if (b0 == b1) {
    cut(b0, o0, o1 + 1);
  } else {
    cut(b1, 0, o1 + 1);
    cut(b0, o0, blocks_[b0]->lines.size());
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b0) + 1,
                  blocks_.begin() + static_cast<std::ptrdiff_t>(b1));
  }
  // Empty blocks go; a small block joins its successor while both fit one block.
  std::size_t b = b0;
  // Only the blocks at the two ends of the cut have shrunk, so two rounds are enough to remove
  // both when empty.
  for (std::size_t k = 0; k < 2 && b < blocks_.size(); ++k) {
    if (blocks_[b]->lines.empty()) {
      blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
    } else if (b + 1 < blocks_.size() &&
               blocks_[b]->lines.size() + blocks_[b + 1]->lines.size() <= kLinesPerBlock) {
      Block& into = writable(b);
      // These lines are copied, not moved, because another holder may share this block. Widths
      // carry over only if both blocks were measured with the same key and size.
      const Block& from = *blocks_[b + 1];
      into.lines.insert(into.lines.end(), from.lines.begin(), from.lines.end());
      if (into.key == from.key && into.size == from.size)
        into.widths.insert(into.widths.end(), from.widths.begin(), from.widths.end());
      else
        into.widths.insert(into.widths.end(), from.lines.size(), kLineUnmeasured);
      blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1);
    } else {
      ++b;
    }
  }
  restart();
}

// measure runs only for lines whose width is NaN, so after one set just that line is measured
// again. It must give the same width for the same line, key and size, as cached widths are not
// checked.
double EditorLines::widestLine(const LineMeasure& measure, const void* key, double size) const {
  if (widest_ >= 0 && widestKey_ == key && widestSize_ == size) return widest_;
  double widest = 0;
  for (const BlockRef& ref : blocks_) {
    Block& block = *ref;  // the widths are a cache of the lines; filling them changes no text
    if (block.key != key || block.size != size) {
      std::fill(block.widths.begin(), block.widths.end(), kLineUnmeasured);
      block.key = key;
      block.size = size;
      block.widest = -1;
    }
    if (block.widest < 0) {
      double w = 0;
      for (std::size_t i = 0; i < block.lines.size(); ++i) {
        if (std::isnan(block.widths[i])) block.widths[i] = measure(block.lines[i]);
        w = std::max(w, block.widths[i]);
      }
      block.widest = w;
    }
    widest = std::max(widest, block.widest);
  }
  widest_ = widest;
  widestKey_ = key;
  widestSize_ = size;
  return widest;
}

// Moves the strings out of lines, so the caller must not rely on them afterwards; widths are
// copied. The last block takes the remainder: 300 lines give 128, 128 and 44.
std::vector<EditorLines::BlockRef> EditorLines::cutIntoBlocks(std::vector<std::string>& lines,
                                                              std::vector<double>& widths,
                                                              const void* key, double size) {
  std::vector<BlockRef> out;
  for (std::size_t at = 0; at < lines.size(); at += kLinesPerBlock) {
    const std::size_t end = std::min(lines.size(), at + kLinesPerBlock);
    auto block = std::make_shared<EditorLines::Block>();
    block->lines.assign(std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(at)),
                        std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(end)));
    block->widths.assign(widths.begin() + static_cast<std::ptrdiff_t>(at),
                         widths.begin() + static_cast<std::ptrdiff_t>(end));
    block->key = key;
    block->size = size;
    out.push_back(std::move(block));
  }
  return out;
}

}  // namespace torlen
