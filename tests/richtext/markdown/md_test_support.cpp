/*
 * Support for comparing parses: it loads the specification's examples, reduces two different trees
 * to the same text form, and runs code on a thread with a chosen stack size. A skeleton has one
 * line per block, indented by depth, with the facts that matter for that kind of block. Both tree
 * walkers write through the same helpers, so a difference in the text reflects a difference in
 * structure and not in formatting. Inline content is left out on both sides.
 */
#include "richtext/markdown/md_test_support.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace torlen::test {

// An unreadable file is reported as a test failure and gives an empty list. Malformed JSON or an
// example lacking one of the four fields throws instead.
std::vector<SpecExample> loadSpecExamples() {
  const std::string path = std::string(TORLEN_REFERENCE_DIR) + "/commonmark-0.31.2-examples.json";
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::vector<SpecExample> examples;
  if (!in.good()) return examples;
  const nlohmann::json all = nlohmann::json::parse(in);
  for (const auto& e : all) {
    examples.push_back({e.at("markdown").get<std::string>(), e.at("html").get<std::string>(),
                        e.at("example").get<int>(), e.at("section").get<std::string>()});
  }
  return examples;
}

namespace {

void writeLine(std::ostringstream& out, int depth, const std::string& text) {
  out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << text << '\n';
}

// Dumping the strings as JSON escapes newlines and quotes, so a literal of several lines still
// takes one skeleton line and trailing white space stays visible. The dump throws on text that is
// not valid UTF-8.
std::string codeFacts(bool fenced, const std::string& info, const std::string& literal) {
  return std::string("code fenced=") + (fenced ? "1" : "0") +
         " info=" + nlohmann::json(info).dump() + " literal=" + nlohmann::json(literal).dump();
}

// Start and delimiter are written for ordered lists only, so callers may pass whatever a bullet
// list holds there.
std::string listFacts(bool ordered, long long start, char delimiter, bool tight) {
  std::string s = "list ordered=" + std::to_string(ordered ? 1 : 0);
  if (ordered) s += " start=" + std::to_string(start) + " delim=" + std::string(1, delimiter);
  return s + " tight=" + std::to_string(tight ? 1 : 0);
}

// Indexed by the numeric value of MdAlign, so the letters must keep the order of that enum.
const char kAlignLetters[] = {'n', 'l', 'c', 'r'};

// Containers leave the switch by break and go on to their children below; leaf blocks return at
// once, which keeps inline nodes out of the skeleton.
void ourSkeleton(const MdNode& node, int depth, std::ostringstream& out) {
  using K = MdNodeKind;
  switch (node.kind) {
    case K::mdDocument:
      writeLine(out, depth, "document");
      break;
    case K::mdBlockQuote:
      writeLine(out, depth, "quote");
      break;
    case K::mdList:
      writeLine(out, depth, listFacts(node.ordered, node.start, node.delimiter, node.tight));
      break;
    case K::mdListItem:
      writeLine(out, depth, "item");
      break;
    case K::mdParagraph:
      writeLine(out, depth, "paragraph");
      return;
    case K::mdHeading:
      writeLine(out, depth, "heading " + std::to_string(node.level));
      return;
    case K::mdThematicBreak:
      writeLine(out, depth, "break");
      return;
    case K::mdCodeBlock:
      writeLine(out, depth, codeFacts(node.fenced, node.info, node.literal));
      return;
    case K::mdHtmlBlock:
      writeLine(out, depth, "html " + nlohmann::json(node.literal).dump());
      return;
    case K::mdTable: {
      std::string aligns;
      for (MdAlign a : node.alignments) aligns += kAlignLetters[static_cast<int>(a)];
      writeLine(out, depth, "table " + aligns);
      // Only the column alignments are compared; rows and cells are not visited.
      return;
    }
    default:
      return;
  }
  for (const MdNode* c = node.firstChild.get(); c; c = c->next.get()) {
    ourSkeleton(*c, depth + 1, out);
  }
}

// The counterpart of ourSkeleton for cmark's tree. It must write the same words in the same order
// for each block type, so a change to one walker needs the same change in the other.
void cmarkSkeleton(cmark_node* node, int depth, std::ostringstream& out) {
  const std::string type = cmark_node_get_type_string(node);
  // A getter may return null for an absent string, and building a std::string from null is
  // undefined, so null is read as empty.
  auto text = [](const char* s) { return std::string(s ? s : ""); };
  if (type == "document") {
    writeLine(out, depth, "document");
  } else if (type == "block_quote") {
    writeLine(out, depth, "quote");
  } else if (type == "list") {
    const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
    // Delimiters other than a parenthesis count as '.', which does no harm for bullet lists
    // because listFacts leaves the field out.
    const char delim = cmark_node_get_list_delim(node) == CMARK_PAREN_DELIM ? ')' : '.';
    writeLine(out, depth,
              listFacts(ordered, cmark_node_get_list_start(node), delim,
                        cmark_node_get_list_tight(node) != 0));
  } else if (type == "item") {
    writeLine(out, depth, "item");
  } else if (type == "paragraph") {
    writeLine(out, depth, "paragraph");
    return;
  } else if (type == "heading") {
    writeLine(out, depth, "heading " + std::to_string(cmark_node_get_heading_level(node)));
    return;
  } else if (type == "thematic_break") {
    writeLine(out, depth, "break");
    return;
  } else if (type == "code_block") {
    // The getter fills in all three values, but only its result, fenced or not, is used.
    int length = 0, offset = 0;
    char fence = 0;
    const bool fenced = cmark_node_get_fenced(node, &length, &offset, &fence) != 0;
    writeLine(out, depth,
              codeFacts(fenced, text(cmark_node_get_fence_info(node)),
                        text(cmark_node_get_literal(node))));
    return;
  } else if (type == "html_block") {
    std::string literal = text(cmark_node_get_literal(node));
    // cmark ends the literal of an HTML block with a newline while MdNode keeps it without one, so
    // one newline is dropped before comparing.
    if (!literal.empty() && literal.back() == '\n') literal.pop_back();
    writeLine(out, depth, "html " + nlohmann::json(literal).dump());
    return;
  } else if (type == "table") {
    const int columns = cmark_gfm_extensions_get_table_columns(node);
    const std::uint8_t* aligns = cmark_gfm_extensions_get_table_alignments(node);
    std::string letters;
    for (int i = 0; i < columns; ++i) {
      // Missing alignments count as 0, which falls through to 'n' like a column without alignment.
      const std::uint8_t a = aligns ? aligns[i] : 0;
      letters += a == 'l' ? 'l' : a == 'c' ? 'c' : a == 'r' ? 'r' : 'n';
    }
    writeLine(out, depth, "table " + letters);
    return;
  } else {
    return;
  }
  for (cmark_node* c = cmark_node_first_child(node); c; c = cmark_node_next(c)) {
    cmarkSkeleton(c, depth + 1, out);
  }
}

}  // namespace

std::string mdBlockSkeleton(const MdNode& root) {
  std::ostringstream out;
  ourSkeleton(root, 0, out);
  return out.str();
}

std::string cmarkBlockSkeleton(const std::string& markdown) {
  cmark_gfm_core_extensions_ensure_registered();
  cmark_parser* parser = cmark_parser_new(CMARK_OPT_UNSAFE);
  // Tables are the one extension attached, since they are the only one of the block kinds written
  // here that plain CommonMark lacks.
  cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension("table"));
  cmark_parser_feed(parser, markdown.data(), markdown.size());
  cmark_node* doc = cmark_parser_finish(parser);
  std::ostringstream out;
  cmarkSkeleton(doc, 0, out);
  // Freed after the walk, which reads strings still owned by the document's nodes.
  cmark_node_free(doc);
  cmark_parser_free(parser);
  return out.str();
}

// Runs the body on a new thread with the given stack size and waits for it, so deep recursion in
// the body shows up as a crash instead of fitting into a large main stack.
void runOnSmallStack(const std::function<void()>& body, std::size_t stackBytes) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stackBytes);
  pthread_t thread;
  // pthread_create passes a single void pointer, so the function is copied to the heap and the new
  // thread deletes it after the call.
  auto* call = new std::function<void()>(body);
  const int rc = pthread_create(
      &thread, &attr,
      [](void* arg) -> void* {
        auto* f = static_cast<std::function<void()>*>(arg);
        (*f)();
        delete f;
        return nullptr;
      },
      call);
  pthread_attr_destroy(&attr);
  // On failure this returns from the function, so a thread that was never started is not joined.
  ASSERT_EQ(rc, 0);
  // Waiting here lets the body refer to the caller's local variables, which outlive the thread.
  pthread_join(thread, nullptr);
}

}  // namespace torlen::test
