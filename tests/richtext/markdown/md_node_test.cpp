/*
 * Exercises the node tree itself, without parsing: creation, linking, unlinking, moving ranges,
 * containment rules and plain text. Nodes are held by counted references, while parent, prev and
 * lastChild are plain pointers that the edit functions must keep in step. A helper therefore
 * checks those links each time it reads a list of children. The last test builds a very deep chain
 * to show that walking and releasing a tree do not need stack space in proportion to its depth.
 */
#include <gtest/gtest.h>

#include "richtext/markdown/markdown_steps.h"
#include "richtext/markdown/md_test_support.h"

namespace torlen {
namespace {

using K = MdNodeKind;

MdNodeRef textNode(K kind, std::string literal = {}) {
  MdNodeRef n = newMdNode(kind);
  n->literal = std::move(literal);
  return n;
}

// Joins the children's literals and checks the links on the way: each child points to its parent,
// its successor points back to it, and the final child is the parent's lastChild.
std::string childLetters(const MdNode& parent) {
  std::string out;
  for (const MdNode* c = parent.firstChild.get(); c; c = c->next.get()) {
    EXPECT_EQ(c->parent, &parent);
    EXPECT_EQ(c->next ? c->next->prev : parent.lastChild, c);
    out += c->literal;
  }
  return out;
}

TEST(MdNode, FreshNodesAndTreeEdits) {
  for (int k = 0; k <= 21; ++k) {
    const MdNodeRef n = newMdNode(static_cast<K>(k));
    EXPECT_EQ(n->taskState, -1);
    EXPECT_TRUE(n->open);
    EXPECT_EQ(n->parent, nullptr);
  }
  MdNodeRef root = newMdNode(K::mdDocument);
  // Unlinking a node that has no parent must leave it unchanged.
  unlinkMdNode(*root);
  EXPECT_EQ(root->parent, nullptr);
  for (const char* s : {"a", "b", "c", "d"}) appendMdChild(*root, textNode(K::mdText, s));
  EXPECT_EQ(childLetters(*root), "abcd");
  MdNode* b = root->firstChild->next.get();
  // This reference keeps b alive once the tree lets go of it; the second unlink and the insertion
  // below still use the node.
  MdNodeRef keepB = b->ref();
  unlinkMdNode(*b);
  unlinkMdNode(*b);
  EXPECT_EQ(b->parent, nullptr);
  EXPECT_EQ(childLetters(*root), "acd");
  insertMdAfter(*root->firstChild, keepB);
  EXPECT_EQ(childLetters(*root), "abcd");
  insertMdBefore(*root->firstChild, textNode(K::mdText, "0"));
  insertMdAfter(*root->lastChild, textNode(K::mdText, "e"));
  EXPECT_EQ(childLetters(*root), "0abcde");
  MdNodeRef emph = newMdNode(K::mdEmphasis);
  MdNode* first = root->firstChild->next.get();  // a
  MdNode* last = first->next->next.get();        // c
  // The emphasis node is placed behind the range before the range moves into it. The root then
  // holds 0, the emphasis, d and e, with a to c as children of the emphasis.
  insertMdAfter(*last, emph);
  moveMdSiblingsInto(first, last, *emph);
  EXPECT_EQ(childLetters(*emph), "abc");
  EXPECT_EQ(childLetters(*root), "0de");
  EXPECT_EQ(mdPlainText(*root), "0abcde");
  EXPECT_EQ(lastMdChild(*root)->literal, "e");
  EXPECT_TRUE(mdCanContain(K::mdList, K::mdListItem));
  EXPECT_FALSE(mdCanContain(K::mdList, K::mdParagraph));
  EXPECT_FALSE(mdCanContain(K::mdDocument, K::mdListItem));
  EXPECT_TRUE(mdCanContain(K::mdListItem, K::mdList));
  EXPECT_FALSE(mdCanContain(K::mdParagraph, K::mdParagraph));
}

TEST(MdNode, PlainText) {
  MdNodeRef emph = newMdNode(K::mdEmphasis);
  appendMdChild(*emph, textNode(K::mdText, "a"));
  appendMdChild(*emph, newMdNode(K::mdSoftBreak));
  appendMdChild(*emph, textNode(K::mdText, "b"));
  EXPECT_EQ(mdPlainText(*emph), "a b");
  // Changing the kind in place is enough to turn the blank into a newline, as the text is worked
  // out from the tree at each call.
  emph->firstChild->next->kind = K::mdHardBreak;
  EXPECT_EQ(mdPlainText(*emph), "a\nb");
  MdNodeRef link = newMdNode(K::mdLink);
  link->url = "y";
  appendMdChild(*link, textNode(K::mdText, "x"));
  EXPECT_EQ(mdPlainText(*link), "x");
  EXPECT_EQ(mdPlainText(*newMdNode(K::mdThematicBreak)), "");
}

TEST(MdNode, DeepChainsWalkAndReleaseOnASmallStack) {
  // With 100000 nested nodes, a walk or release that recursed once per level would overflow the
  // small stack.
  test::runOnSmallStack([] {
    MdNodeRef root = newMdNode(K::mdParagraph);
    MdNode* tip = root.get();
    for (int i = 0; i < 100000; ++i) {
      MdNodeRef strong = newMdNode(i % 2 ? K::mdStrong : K::mdImage);
      // Taken before std::move gives the reference away; the raw pointer stays valid because the
      // tree now holds the node.
      MdNode* raw = strong.get();
      appendMdChild(*tip, std::move(strong));
      tip = raw;
    }
    appendMdChild(*tip, textNode(K::mdText, "w"));
    EXPECT_EQ(mdPlainText(*root), "w");
    // A node kept alive from outside survives the release of its tree, without a parent.
    MdNodeRef kept = tip->ref();
    root.reset();
    EXPECT_EQ(kept->parent, nullptr);
    EXPECT_EQ(kept.use_count(), 1);
    EXPECT_EQ(mdPlainText(*kept), "w");
  });
}

}  // namespace
}  // namespace torlen
