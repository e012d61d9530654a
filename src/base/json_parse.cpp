/*
 * Parses JSON text into a DOM while counting depth, values and keys, and throws as soon as a count
 * passes its limit. The library's parser reports each token to a handler, which counts it first
 * and then hands it to the library's own DOM builder, so nothing over a limit is stored. Both
 * public parsers run the same template and differ only in the JSON type they fill.
 */
#include "base/json_parse.h"

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/errors.h"

namespace torlen {
namespace {

[[noreturn]] void jsonFail(const std::string& text) { throw JsonParseError(text); }

// The library's DOM builder with the counts of the limits kept beside it.
template <typename Json>
class BoundedSax {
  using DomParser = nlohmann::detail::json_sax_dom_parser<Json>;

 public:
  BoundedSax(Json& root, const JsonLimits& limits) : dom_(root, true), limits_(limits) {}

  bool null() { return value() && dom_.null(); }
  bool boolean(bool v) { return value() && dom_.boolean(v); }
  bool number_integer(typename Json::number_integer_t v) {
    return value() && dom_.number_integer(v);
  }
  bool number_unsigned(typename Json::number_unsigned_t v) {
    return value() && dom_.number_unsigned(v);
  }
  bool number_float(typename Json::number_float_t v, const typename Json::string_t& text) {
    return value() && dom_.number_float(v, text);
  }
  bool string(typename Json::string_t& v) { return value() && dom_.string(v); }
  bool binary(typename Json::binary_t& v) { return value() && dom_.binary(v); }

  bool start_object(std::size_t size) {
    open();
    // Each open object has its own counter, so the outer count resumes after a nested object: in
    // {"a":{"b":1},"c":2} the stack goes 1, then 1 1, then 2.
    members_.push_back(0);
    return dom_.start_object(size);
  }
  bool key(typename Json::string_t& k) {
    // Counted before the DOM builder sees the key, so a repeated key counts each time.
    if (++members_.back() > limits_.maxMembers) {
      jsonFail("a JSON object has more than " + std::to_string(limits_.maxMembers) + " members");
    }
    return dom_.key(k);
  }
  bool end_object() {
    --depth_;
    members_.pop_back();
    return dom_.end_object();
  }
  bool start_array(std::size_t size) {
    open();
    return dom_.start_array(size);
  }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }

  template <typename Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& error) {
    // jsonFail does not return, so no value is needed here and the parser never resumes after a
    // syntax error.
    jsonFail(jsonErrorText(error.what()));
  }

 private:
  bool value() {
    // Counting comes before the test, so exactly maxValues values are accepted and the next one
    // fails.
    if (++values_ > limits_.maxValues) {
      jsonFail("JSON holds more than " + std::to_string(limits_.maxValues) + " values");
    }
    return true;
  }
  void open() {
    // A container is a value as well: [1,[2]] counts as 4.
    value();
    if (++depth_ > limits_.maxDepth) {
      jsonFail("JSON nested more than " + std::to_string(limits_.maxDepth) + " levels deep");
    }
  }

  DomParser dom_;
  const JsonLimits& limits_;
  std::int64_t values_ = 0;
  std::int64_t depth_ = 0;
  std::vector<std::int64_t> members_;  // keys so far of each open object
};

}  // namespace

std::string jsonErrorText(std::string_view what) {
  if (what.starts_with("[json.exception.")) {
    // Only the first "] " ends the prefix; later brackets belong to the message and stay.
    std::size_t end = what.find("] ");
    if (end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  return std::string(what);
}

namespace {

template <typename Json>
Json parseBounded(std::string_view text, const JsonLimits& limits) {
  Json root;
  BoundedSax<Json> sax(root, limits);
  // The last argument makes the parser reject text after the value. The result is not checked
  // because syntax errors and passed limits leave as exceptions.
  Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json, true);
  return root;
}

}  // namespace

nlohmann::ordered_json parseJson(std::string_view text, const JsonLimits& limits) {
  return parseBounded<nlohmann::ordered_json>(text, limits);
}

nlohmann::json parseJsonSorted(std::string_view text, const JsonLimits& limits) {
  return parseBounded<nlohmann::json>(text, limits);
}

}  // namespace torlen
