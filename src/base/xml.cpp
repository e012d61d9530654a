#include "base/xml.h"

namespace torlen {

XmlDocument parseXml(std::string_view text, std::string_view documentName) {
  XmlDocument doc;
  // parse_default: escapes, CDATA, end-of-line and attribute-value
  // normalisation, and no DOCTYPE node.
  pugi::xml_parse_result result =
      doc.tree.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_auto);
  if (!result) {
    doc.message = std::string(documentName) + ": " + result.description() + " at offset " +
                  std::to_string(result.offset);
  }
  return doc;
}

}  // namespace torlen
