/*
 * Builds random Markdown from one seeded engine: document() strings blocks together, block() picks
 * a table, list, heading or paragraph, and inlineRun() and address() fill in the text. Every
 * choice draws from the same rng_, so adding, dropping or moving a draw changes all that comes
 * after it for a given seed. Several draws stand in one + expression, whose operand order C++
 * leaves open, so a seed can give other documents under another compiler.
 */
#pragma once

// Random GFM documents for comparing with cmark-gfm.

#include <random>
#include <string>

namespace torlen::test {

// Generated GFM documents, ASCII only. They keep out of the rules where the two parsers are
// known to part (pinned in inline_parser_test.cpp): no '@', no ';' or '_' in hosts, addresses
// always after a blank or '(' and before a blank, one tilde length per paragraph, delimiter
// rows always with a pipe, task boxes only on items that open a line.
class GfmGenerator {
 public:
  explicit GfmGenerator(unsigned seed) : rng_(seed) {}

  std::string document() {
    std::string out;
    const int blocks = pick(1, 5);
    for (int i = 0; i < blocks; ++i) {
      // Two thirds of the blocks get no prefix, two ninths "- " and one ninth "> ".
      out += block(pick(0, 2) == 0 ? pick(0, 2) == 0 ? "> " : "- " : "");
      // One block in four has no blank line added after it, so the next one may run on from it or
      // interrupt it.
      out += pick(0, 3) == 0 ? "" : "\n";
    }
    return out;
  }

 private:
  // Both ends are included, which is why oneOf() passes N - 1.
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  template <std::size_t N>
  const char* oneOf(const char* const (&items)[N]) {
    return items[pick(0, static_cast<int>(N) - 1)];
  }

  std::string word() {
    static const char* const words[] = {"a", "bc", "def", "x1", "Zed", "foo", "bar", "q"};
    return oneOf(words);
  }

  std::string address() {
    std::string host = word() + "." + word();
    if (pick(0, 2) == 0) host = word() + "-" + host;
    std::string out =
        pick(0, 1) ? "www." + host : std::string(pick(0, 1) ? "https://" : "http://") + host;
    if (pick(0, 1)) {
      out += "/" + word();
      if (pick(0, 2) == 0) out += "_" + word();
      if (pick(0, 2) == 0) out += "(" + word() + ")";
      // This parenthesis is left open, unlike the pair above; a tail with ")" may happen to close
      // it. Together they exercise how a link's end is found among brackets and punctuation.
      if (pick(0, 3) == 0) out += "(" + word();
      if (pick(0, 3) == 0) out += "?" + word() + "=" + word();
    }
    static const char* const tails[] = {"", "", ".", ",", ")", "!", "?", ":", ").", "\""};
    return out + oneOf(tails);
  }

  // The tilde is '~' for single tildes or '2' for double ones in the strikethrough of case 4.
  // Under '2', case 3 writes plain text such as "2foo2".
  std::string inlineRun(char tilde) {
    std::string out;
    const int pieces = pick(1, 8);
    for (int i = 0; i < pieces; ++i) {
      if (!out.empty()) out += ' ';
      switch (pick(0, 13)) {
        case 0:
          out += "*" + word() + "*";
          break;
        case 1:
          out += "**" + word() + " " + word() + "**";
          break;
        case 2:
          out += "_" + word() + "_";
          break;
        case 3:
          out += std::string(1, tilde) + word() + std::string(1, tilde);
          break;
        case 4:
          out += tilde == '2' ? "~~" + word() + "~~" : "~" + word() + "~";
          break;
        case 5:
          // The optional pipe matters when the line is read as part of a table, where it splits
          // cells even inside a code span.
          out += "`" + word() + (pick(0, 1) ? "|" : "") + "`";
          break;
        case 6:
          out += "[" + word() + "](/" + word() + ")";
          break;
        case 7:
          out += address();
          break;
        case 8:
          out += "(" + address() + ")";
          break;
        case 9:
          out += pick(0, 1) ? "~" + word() : word() + "~";
          break;
        case 10:
          out += "*" + word() + " " + address() + " " + word() + "*";
          break;
        case 11:
          out += "\\|";
          break;
        default:
          out += word();
          break;
      }
    }
    return out;
  }

  std::string tableBlock(const std::string& prefix) {
    const int columns = pick(1, 4);
    static const char* const aligns[] = {"---", ":--", "--:", ":-:", "-"};
    std::string header = "|", delimiter = "|";
    for (int c = 0; c < columns; ++c) {
      header += " " + word() + " |";
      delimiter += std::string(" ") + oneOf(aligns) + " |";
    }
    // A single column keeps its outer pipes, as its delimiter row would otherwise have none. With
    // two, "| a | b |" becomes " a | b ".
    if (columns > 1 && pick(0, 2) == 0) {
      // Outer pipes left off.
      header = header.substr(1, header.size() - 2);
      delimiter = delimiter.substr(1, delimiter.size() - 2);
    }
    // Inside a list item the lines after the first are indented to the item's content.
    const std::string more = prefix == "- " ? "  " : prefix;
    std::string out = prefix + header + "\n" + more + delimiter + "\n";
    const int rows = pick(0, 4);
    for (int r = 0; r < rows; ++r) {
      // From one cell to one more than the header has, so rows that must be padded and rows that
      // must be cut both occur.
      const int cells = pick(1, columns + 1);
      std::string row = "|";
      for (int c = 0; c < cells; ++c) {
        const int kind = pick(0, 5);
        // Kind 0 has a bare pipe inside backticks, which still divides the cell; kind 1 has an
        // escaped one, which does not. Kind 3 is an empty cell.
        row += " " +
               (kind == 0   ? "`" + word() + "|" + word() + "`"
                : kind == 1 ? word() + " \\| " + word()
                : kind == 2 ? "*" + word() + "*"
                : kind == 3 ? std::string()
                            : word()) +
               " |";
      }
      out += more + row + "\n";
    }
    // What follows the last row directly: a quote, heading or list item ends the table, while
    // "text" is taken in as another row. A blank line is added without the prefix.
    static const char* const endings[] = {"", "\n", "> q\n", "# h\n", "- i\n", "text\n"};
    const std::string ending = oneOf(endings);
    return out + (ending.empty() || ending == "\n" ? ending : more + ending);
  }

  std::string block(const std::string& prefix) {
    // Chosen once per block and passed to each inlineRun(), so that all lines of a paragraph agree
    // on it.
    const char tilde = pick(0, 1) ? '~' : '2';
    switch (pick(0, 5)) {
      case 0:
        return tableBlock(prefix);
      case 1: {
        std::string out;
        const bool ordered = pick(0, 1);
        const int items = pick(1, 4);
        for (int i = 0; i < items; ++i) {
          static const char* const boxes[] = {"[ ] ", "[x] ", "[X] ", "", ""};
          // cmark-gfm sees no box on an item opened on the line of another container.
          out += prefix + (ordered ? std::to_string(i + 1) + ". " : "- ") +
                 (prefix.empty() ? oneOf(boxes) : "") + inlineRun(tilde) + "\n";
          // Two spaces reach the content of a "- " item but not that of "1. ", which starts at
          // column 3; there the line continues the paragraph lazily. After the prefix "- " it
          // opens an item of its own.
          if (pick(0, 3) == 0) out += prefix + "  " + inlineRun(tilde) + "\n";
        }
        return out;
      }
      case 2:
        return prefix + "# " + inlineRun(tilde) + "\n";
      default: {
        std::string out;
        const int lines = pick(1, 3);
        for (int i = 0; i < lines; ++i) {
          // A quote marker is repeated on every line, but a repeated "- " would start a new item,
          // so later lines are indented instead.
          out += (i == 0 || prefix != "- " ? prefix : "  ") + inlineRun(tilde) + "\n";
        }
        return out;
      }
    }
  }

  std::mt19937 rng_;
};

}  // namespace torlen::test
