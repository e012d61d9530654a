// The ground floor of the PDF writer: the object list, numbers, strings, streams and the framing
// of the finished file.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/errors.h"
#include "base/utf8.h"
#include "imaging/compress/compress.h"
#include "pages/pdf/pdf_steps.h"

namespace torlen {
namespace {

// Keeps the numbered object bodies, formats the values inside them and frames the finished file.
// An object's number is its position in the list, so a reference is valid as soon as add returns,
// and set can supply the body later. finish comes last, since byte offsets are known only when the
// bodies are laid out one after another. Streams are compressed as they are formatted, before they
// enter the list.
constexpr std::size_t kCompressAbove = 64;
constexpr int kCompressLevel = 6;

void appendPadded(std::string& out, std::size_t value, int digits) {
  // Room for the 20 digits of the largest 64-bit value and the closing null.
  char text[24];
  std::snprintf(text, sizeof text, "%0*zu", digits, value);
  out += text;
}

}  // namespace

void appendHex2(std::string& out, std::uint32_t byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  out.push_back(kDigits[(byte >> 4) & 0xF]);
  out.push_back(kDigits[byte & 0xF]);
}

// Only the low 16 bits are written, because appendHex2 masks each digit; larger code points must
// be split into surrogates first.
void appendHex4(std::string& out, std::uint32_t unit) {
  appendHex2(out, unit >> 8);
  appendHex2(out, unit & 0xFF);
}

std::int64_t PdfWriter::add(std::string body) {
  objects.push_back(std::move(body));
  // The size after the push is the new object's number, so the first object is 1.
  return static_cast<std::int64_t>(objects.size());
}

void PdfWriter::set(std::int64_t number, std::string body) {
  if (number < 1 || number > static_cast<std::int64_t>(objects.size()))
    throw IndexError("PDF object " + std::to_string(number) + " does not exist");
  objects[static_cast<std::size_t>(number - 1)] = std::move(body);
}

Bytes PdfWriter::finish(std::int64_t catalog, std::int64_t info) const {
  // The total only sizes the reservation; an estimate that is too low costs a reallocation, not a
  // wrong file.
  std::size_t total = kPdfHeader.size() + 200 + objects.size() * 40;
  for (const std::string& body : objects) total += body.size();
  std::string out;
  out.reserve(total);
  out += kPdfHeader;
  std::vector<std::size_t> offsets;
  offsets.reserve(objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object's header is written, because the table must point at the number that
    // opens "n 0 obj".
    offsets.push_back(out.size());
    out += std::to_string(i + 1);
    out += " 0 obj\n";
    out += objects[i];
    out += "\nendobj\n";
  }
  const std::size_t xref = out.size();
  // Entry 0 heads the list of free objects and is counted as well, so three objects give "0 4".
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    // Ten digits and the ten bytes after them make the fixed 20-byte entry that lets a reader jump
    // straight to any object.
    appendPadded(out, offset, 10);
    out += " 00000 n \n";
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root " + pdfRef(catalog) +
         " /Info " + pdfRef(info) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return {out.begin(), out.end()};
}

std::string pdfNum(double value) {
  if (!std::isfinite(value)) return "0";
  // Besides keeping to what readers accept, the limit keeps the fixed notation well within the
  // buffer.
  value = std::clamp(value, -kPdfNumberLimit, kPdfNumberLimit);
  char text[400];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 3);
  std::string out(text, result.ptr);
  // The test for a point protects whole zeros: 100.000 becomes 100, not 1. A value of -0.0001 is
  // rounded to -0.000, stripped to -0 and returned as 0.
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  if (out == "-0") return "0";
  return out;
}

std::string pdfLiteral(std::string_view text) {
  std::string out = "(";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      // The address a browser would send for these bytes, so the link still reaches its page.
      out.push_back('%');
      appendHex2(out, byte);
    } else if (byte < 0x20 || byte == 0x7F) {
      continue;
    } else {
      // A percent sign is not escaped, so an address that is already percent-encoded is not
      // encoded twice.
      if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
  }
  out.push_back(')');
  return out;
}

std::string pdfTextString(std::string_view text) {
  // FEFF is the byte order mark by which a reader recognises UTF-16BE; empty text still gives the
  // valid string <FEFF>.
  std::string out = "<FEFF";
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = nextPageCodePoint(text, pos);
    if (c > 0xFFFF) {
      appendHex4(out, 0xD800 + ((c - 0x10000) >> 10));
      appendHex4(out, 0xDC00 + (c & 0x3FF));
    } else {
      appendHex4(out, c);
    }
  }
  out.push_back('>');
  return out;
}

std::string pdfName(std::string_view text) {
  // The # is included because it starts an escape itself. A space lies below '!' and becomes #20.
  constexpr std::string_view kDelimiters = "()<>[]{}/%#";
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < '!' || byte > '~' || kDelimiters.find(c) != std::string_view::npos) {
      out.push_back('#');
      appendHex2(out, byte);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string pdfRef(std::int64_t number) { return std::to_string(number) + " 0 R"; }

std::string pdfStreamObject(const PdfWriter& writer, std::string_view entries,
                            std::span<const std::uint8_t> data) {
  std::string body = "<<";
  body += entries;
  // Declared outside the block because data may become a view of it and is still read after the
  // block ends.
  Bytes compressed;
  if (writer.doc.compress && data.size() > kCompressAbove) {
    compressed = zlibCompress(data, kCompressLevel);
    if (compressed.size() < data.size()) {
      data = compressed;
      body += " /Filter /FlateDecode";
    }
  }
  // /Length counts the bytes actually stored, compressed or not, and leaves out the line break
  // before endstream.
  body += " /Length " + std::to_string(data.size()) + " >>\nstream\n";
  body.append(reinterpret_cast<const char*>(data.data()), data.size());
  body += "\nendstream";
  return body;
}

std::string pdfStreamObject(const PdfWriter& writer, std::string_view entries,
                            std::string_view data) {
  return pdfStreamObject(writer, entries,
                         std::span<const std::uint8_t>(
                             reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

}  // namespace torlen
