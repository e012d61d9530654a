#include "base/xml.h"

#include <gtest/gtest.h>

#include <string>

namespace torlen {
namespace {

TEST(Xml, NamesValuesAndEntitiesAsWritten) {
  XmlDocument doc = parseXml(
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE svg [<!ENTITY e \"expanded\">]>\n"
      "<svg:Root inkscape:label=\"a&amp;b &#x41;&#66; &e; &undeclared;\" v=\"x\ty\r\nz\">"
      "<![CDATA[<raw>]]>line\r\nend</svg:Root>",
      "doc");
  EXPECT_EQ(doc.message, "");
  XmlNode root = doc.root();
  ASSERT_TRUE(isXmlElement(root));
  EXPECT_STREQ(root.name(), "svg:Root");
  // Predefined and character references read; declared ones stay as written.
  EXPECT_EQ(xmlAttribute(root, "inkscape:label"), "a&b AB &e; &undeclared;");
  EXPECT_EQ(xmlAttribute(root, "label"), "");
  EXPECT_EQ(xmlAttribute(root, "v"), "x y z");  // line ends, then white space normalised
  EXPECT_STREQ(root.first_child().value(), "<raw>");
  EXPECT_STREQ(root.last_child().value(), "line\nend");
  // The DOCTYPE is no node of the tree: the root is the first child.
  EXPECT_EQ(doc.tree.first_child(), root);
}

TEST(Xml, BrokenTextsKeepWhatCameBefore) {
  XmlDocument doc = parseXml("<svg><g id=\"a\"><path/></g><g id=\"b\"><rect", "svg");
  EXPECT_EQ(doc.message.rfind("svg: ", 0), 0u) << doc.message;
  EXPECT_NE(doc.message.find(" at offset "), std::string::npos) << doc.message;
  XmlNode root = doc.root();
  ASSERT_TRUE(root);
  EXPECT_STREQ(root.first_child().first_child().name(), "path");
  EXPECT_EQ(xmlAttribute(root.first_child().next_sibling(), "id"), "b");

  for (std::string_view text : {"", "plain words", "<!-- only a comment -->"}) {
    XmlDocument none = parseXml(text, "svg");
    EXPECT_FALSE(none.root()) << text;
    EXPECT_NE(none.message, "") << text;
  }
}

}  // namespace
}  // namespace torlen
