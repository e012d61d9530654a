#pragma once

// The XML reader that the vector readers share: pugixml with its default
// options, behind one parse call. Include it only where XML is read.

#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace torlen {

// An element, attribute or text node of a parsed tree; valid while its
// XmlDocument lives. Names and values are UTF-8 as written in the file,
// namespace prefixes included.
using XmlNode = pugi::xml_node;

struct XmlDocument {
  pugi::xml_document tree;
  // Empty when the whole text parsed; else "<name>: <what went wrong> at
  // offset <byte>". The tree then holds what was read before the fault.
  std::string message;

  // The first element at the top of the tree; a null node when none.
  XmlNode root() const { return tree.document_element(); }
};

// Parses the text with the document's name for the message. Entities,
// CDATA, line ends and attribute values are read as XML defines; the
// DOCTYPE is passed over, so an entity it declares is never expanded and
// nothing outside the text is ever read (a reference such as "&ent;" stays
// as written). The encoding is found from a byte-order mark or the
// declaration: UTF-8, UTF-16, UTF-32 and Latin-1 read. Never raises for
// bad content.
XmlDocument parseXml(std::string_view text, std::string_view documentName);

inline bool isXmlElement(XmlNode node) { return node.type() == pugi::node_element; }

// The value of the attribute with exactly this name; empty when absent.
inline std::string_view xmlAttribute(XmlNode node, const char* name) {
  return node.attribute(name).value();
}

}  // namespace torlen
