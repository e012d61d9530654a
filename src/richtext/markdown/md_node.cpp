/*
 * Links, splices and takes apart the Markdown tree. Ownership runs forward only: a parent owns its
 * first child and each node owns its next sibling, while prev, parent and lastChild are plain back
 * pointers. An edit therefore has to move the owning link out before overwriting it, and then mend
 * the back pointers and lastChild to match. The destructor and the plain-text walk keep explicit
 * stacks, because a tree can nest far deeper than the call stack allows.
 */
#include "richtext/markdown/markdown.h"

#include "richtext/markdown/markdown_steps.h"

namespace torlen {

namespace {

// Moves every child of the node onto the stack, leaving the node without children. Children
// that live on elsewhere lose their parent.
void takeChildren(MdNode& node, std::vector<MdNodeRef>& stack) {
  MdNodeRef child = std::move(node.firstChild);
  node.lastChild = nullptr;
  while (child) {
    // The sibling link is cut before the child goes on the stack; otherwise releasing one child
    // would release its next sibling from inside its destructor, and so on down a long row.
    MdNodeRef next = std::move(child->next);
    child->prev = nullptr;
    child->parent = nullptr;
    stack.push_back(std::move(child));
    child = std::move(next);
  }
}

}  // namespace

MdNode::~MdNode() {
  if (!firstChild) return;
  // A chain of 100,000 nested nodes would overflow the stack if each destructor released its
  // children itself, so every node dies here with its children already moved out.
  std::vector<MdNodeRef> stack;
  takeChildren(*this, stack);
  while (!stack.empty()) {
    MdNodeRef node = std::move(stack.back());
    stack.pop_back();
    // A count of one means this loop holds the last reference and the node dies at the end of the
    // turn. A node held elsewhere keeps its whole subtree.
    if (node.use_count() == 1) takeChildren(*node, stack);
  }
}

// Finds the pointer that owns this node: the previous sibling's next, or the parent's firstChild
// for a first child. A root or an unlinked node has no such link and gives null.
MdNodeRef MdNode::ref() const {
  if (prev) return prev->next;
  if (parent) return parent->firstChild;
  return nullptr;
}

MdNodeRef newMdNode(MdNodeKind kind) {
  auto node = std::make_shared<MdNode>();
  node->kind = kind;
  return node;
}

// The child must be non-null and already unlinked, since a former parent is not repaired here.
void appendMdChild(MdNode& parent, MdNodeRef child) {
  MdNode* raw = child.get();
  raw->parent = &parent;
  raw->prev = parent.lastChild;
  raw->next.reset();
  if (parent.lastChild) {
    parent.lastChild->next = std::move(child);
  } else {
    parent.firstChild = std::move(child);
  }
  parent.lastChild = raw;
}

// Does nothing for a node without a parent. Unless the caller holds its own MdNodeRef, taken with
// ref() beforehand, the node is destroyed when self goes out of scope on return.
void unlinkMdNode(MdNode& node) {
  MdNode* parent = node.parent;
  if (!parent) return;
  // Keep the node alive while its owning link is rewired.
  MdNodeRef self = node.ref();
  MdNodeRef next = std::move(node.next);
  if (next)
    next->prev = node.prev;
  else
    parent->lastChild = node.prev;
  if (node.prev)
    node.prev->next = std::move(next);
  else
    parent->firstChild = std::move(next);
  node.prev = nullptr;
  node.parent = nullptr;
}

void insertMdAfter(MdNode& node, MdNodeRef sibling) {
  MdNode* parent = node.parent;
  MdNode* raw = sibling.get();
  raw->parent = parent;
  raw->prev = &node;
  // The new node takes over the rest of the chain before node.next is replaced. With A followed by
  // C, B first owns C and then A owns B, so C is never left without an owner.
  raw->next = std::move(node.next);
  if (raw->next)
    raw->next->prev = raw;
  else if (parent)
    parent->lastChild = raw;
  node.next = std::move(sibling);
}

void insertMdBefore(MdNode& node, MdNodeRef sibling) {
  if (node.prev) {
    insertMdAfter(*node.prev, std::move(sibling));
    return;
  }
  MdNode* parent = node.parent;
  MdNode* raw = sibling.get();
  raw->parent = parent;
  raw->prev = nullptr;
  if (parent) {
    // The sibling becomes the first child. lastChild stays right because the given node still
    // comes after it. Without a parent or a previous sibling there is no owning link to splice
    // into, and nothing is inserted.
    raw->next = std::move(parent->firstChild);
    node.prev = raw;
    parent->firstChild = std::move(sibling);
  }
}

void moveMdSiblingsInto(MdNode* first, MdNode* last, MdNode& into) {
  if (!first) return;
  MdNode* parent = first->parent;
  MdNode* before = first->prev;
  // Children A B C D with B..C moved: run holds B, after holds D, and A and D are joined. The
  // target must not be one of the moved nodes or lie below them, or the run would own itself.
  MdNodeRef run = before ? std::move(before->next) : std::move(parent->firstChild);
  MdNodeRef after = std::move(last->next);
  if (after)
    after->prev = before;
  else
    parent->lastChild = before;
  if (before)
    before->next = std::move(after);
  else
    parent->firstChild = std::move(after);
  // Stops after last, because its next link was moved into after above.
  for (MdNode* n = first; n; n = n->next.get()) n->parent = &into;
  first->prev = into.lastChild;
  if (into.lastChild)
    into.lastChild->next = std::move(run);
  else
    into.firstChild = std::move(run);
  into.lastChild = last;
}

MdNode* lastMdChild(const MdNode& node) { return node.lastChild; }

bool mdCanContain(MdNodeKind parent, MdNodeKind child) {
  switch (parent) {
    case MdNodeKind::mdList:
      return child == MdNodeKind::mdListItem;
    case MdNodeKind::mdDocument:
    case MdNodeKind::mdBlockQuote:
    case MdNodeKind::mdListItem:
      return child != MdNodeKind::mdListItem;
    default:
      return false;
  }
}

std::string mdPlainText(const MdNode& node) {
  std::string out;
  // Inline trees nest as deep as the input's delimiters, so the walk keeps its own stack.
  std::vector<const MdNode*> stack{&node};
  while (!stack.empty()) {
    const MdNode* n = stack.back();
    stack.pop_back();
    switch (n->kind) {
      case MdNodeKind::mdText:
      case MdNodeKind::mdCodeSpan:
      case MdNodeKind::mdHtmlInline:
        out += n->literal;
        continue;
      case MdNodeKind::mdSoftBreak:
        out += ' ';
        continue;
      case MdNodeKind::mdHardBreak:
        out += '\n';
        continue;
      default:
        break;
    }
    // Pushed from last to first, so that they are popped in document order.
    for (const MdNode* c = n->lastChild; c; c = c->prev) stack.push_back(c);
  }
  return out;
}

}  // namespace torlen
