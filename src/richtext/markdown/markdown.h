#pragma once

// The Markdown reader: CommonMark with the GitHub tables, strikethrough, task-list items and
// extended autolinks, parsed into a tree of MdNode. Every input is accepted; nothing is reported.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace torlen {

// Block kinds are below 10, the table parts 10 and 11, inline kinds from 12; range tests rely on
// this order.
enum class MdNodeKind : std::uint8_t {
  mdDocument = 0,
  mdBlockQuote = 1,
  mdList = 2,
  mdListItem = 3,
  mdParagraph = 4,
  mdHeading = 5,
  mdThematicBreak = 6,
  mdCodeBlock = 7,
  mdHtmlBlock = 8,
  mdTable = 9,
  mdTableRow = 10,
  mdTableCell = 11,
  mdText = 12,
  mdSoftBreak = 13,
  mdHardBreak = 14,
  mdCodeSpan = 15,
  mdEmphasis = 16,
  mdStrong = 17,
  mdStrikethrough = 18,
  mdLink = 19,
  mdImage = 20,
  mdHtmlInline = 21,
};

// One per table column; also the rich-text table's column alignment.
enum class MdAlign : std::uint8_t { alignNone = 0, alignLeft = 1, alignCenter = 2, alignRight = 3 };

struct MdNode;
using MdNodeRef = std::shared_ptr<MdNode>;

// One node of the syntax tree. The children form a linked sequence so that the inline phase can
// append, unlink, insert and move runs of siblings in constant time per node. The tree is released
// without recursion, however deep it is.
struct MdNode {
  MdNodeKind kind = MdNodeKind::mdDocument;
  // Children in document order: firstChild owns the chain through next.
  MdNodeRef firstChild;
  MdNode* lastChild = nullptr;
  MdNodeRef next;
  MdNode* prev = nullptr;
  MdNode* parent = nullptr;
  std::string literal;
  std::int32_t level = 0;
  std::string info;
  bool fenced = false;
  bool ordered = false;
  char delimiter = 0;
  char bulletChar = 0;
  bool tight = false;
  bool isHeader = false;
  bool open = true;
  bool lastLineBlank = false;
  std::int8_t taskState = -1;
  char fenceChar = 0;
  std::int8_t htmlBlockType = 0;
  std::int64_t start = 0;
  std::string url;
  std::string title;
  std::vector<MdAlign> alignments;
  std::string content;
  std::int32_t fenceLength = 0;
  std::int32_t fenceOffset = 0;
  std::int32_t markerOffset = 0;
  std::int32_t markerWidth = 0;
  std::int64_t startLine = 0;

  MdNode() = default;
  MdNode(const MdNode&) = delete;
  MdNode& operator=(const MdNode&) = delete;
  ~MdNode();

  // The shared owner of a child reached through the chain (firstChild or a sibling's next).
  MdNodeRef ref() const;
};

// The link reference definitions of one parse: folded label to (url, title). The first
// definition of a label wins.
struct MdLinkDef {
  std::string url;
  std::string title;
};
using MdRefMap = std::unordered_map<std::string, MdLinkDef>;

// A fresh node: taskState -1, open, every other field empty.
MdNodeRef newMdNode(MdNodeKind kind);
void appendMdChild(MdNode& parent, MdNodeRef child);
// Takes the node out of its parent's children; a node without a parent stays unchanged.
void unlinkMdNode(MdNode& node);
MdNode* lastMdChild(const MdNode& node);
// The block parser's containment rule.
bool mdCanContain(MdNodeKind parent, MdNodeKind child);
// The node's text without markup: breaks become " " and "\n".
std::string mdPlainText(const MdNode& node);

// The finished tree of a Markdown text. extendedAutolinks also links bare "www.", "http://" and
// "https://" addresses.
MdNodeRef parseMarkdown(std::string_view text, bool extendedAutolinks);

inline bool isMdBlockKind(MdNodeKind kind) { return kind <= MdNodeKind::mdTable; }
inline bool isMdInlineKind(MdNodeKind kind) { return kind >= MdNodeKind::mdText; }

}  // namespace torlen
