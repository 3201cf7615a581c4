/*
 * Turns stored text into JSON while giving up as little of it as possible, and turns JSON back
 * into text. readStoredJson() first lets a Scanner walk the raw text and note the spans that the
 * parser would refuse or that nest too deep. If there are any, the parser gets a copy with null in
 * their place. Keys whose whole value was lost are then taken out of the result. Text that is
 * broken in other ways is left for the parser to reject.
 */
#include "platform/defaults/stored_json.h"

#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <set>

namespace pg {
namespace {
using nlohmann::json;

bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// strtod in the C locale: Qt sets the user's, where the decimal point may be a comma.
double parseDouble(const std::string& token) {
  // Made once and kept for the life of the process.
  static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
  return strtod_l(token.c_str(), nullptr, c);
}

std::string shortened(std::string_view s) {
  // A string of 41 characters becomes its first 37 and three dots, so the result never exceeds 40.
  return s.size() <= 40 ? std::string(s) : std::string(s.substr(0, 37)) + "...";
}

struct Span {
  size_t begin;
  size_t end;
};

// One pass over the text outside its strings: nesting, the top-level keys, and
// the tokens nlohmann::json would refuse although the rest of the text is sound.
class Scanner {
 public:
  Scanner(std::string_view text, const StoredJsonLimits& limits) : t_(text), limits_(limits) {}

  bool run(StoredJson& out);
  std::string rewritten() const;
  const std::set<std::string>& wholeKeys() const { return wholeKeys_; }

 private:
  size_t skipString(size_t i) const;
  void drop(size_t begin, size_t end, const std::string& why, StoredJson& out);

  std::string_view t_;
  StoredJsonLimits limits_;
  // In text order and never overlapping, which rewritten() relies on; each entry matches the one
  // at the same index in StoredJson::dropped.
  std::vector<Span> spans_;
  std::set<std::string> wholeKeys_;  // raw key tokens, quotes included
  bool topObject_ = false;
  size_t depth_ = 0;
  std::string_view key_;  // the top-level key whose value is being read
  size_t valueBegin_ = 0;
  bool valueTooDeep_ = false;
};

// Takes the index of the opening quote and returns the one just past the closing quote, or the end
// of the text when the string is not closed. The character after a backslash is skipped, so an
// escaped quote does not end the string.
size_t Scanner::skipString(size_t i) const {
  for (++i; i < t_.size(); ++i) {
    if (t_[i] == '\\')
      ++i;
    else if (t_[i] == '"')
      return i + 1;
  }
  return t_.size();
}

void Scanner::drop(size_t begin, size_t end, const std::string& why, StoredJson& out) {
  // At depth 1 of a top-level object the span is the key's entire value. In {"a": [1, 1e400]} the
  // number sits at depth 2, so "a" stays and reads as [1, null].
  const bool whole = topObject_ && depth_ == 1;
  // A value dropped whole takes the drops inside it along.
  while (!spans_.empty() && spans_.back().begin >= begin) {
    spans_.pop_back();
    out.dropped.pop_back();
  }
  spans_.push_back({begin, end});
  const std::string where = topObject_ ? shortened(key_) : std::string("value");
  out.dropped.push_back(where + ": " + why);
  if (whole) wholeKeys_.insert(std::string(key_));
}

// Returns false only when text whose top level is not an object nests too deep, as there is no key
// to charge it to. Under an object the depth is only noted, and the value is dropped once its end
// is reached.
bool Scanner::run(StoredJson& out) {
  std::string_view lastString;
  for (size_t i = 0; i < t_.size();) {
    const char c = t_[i];
    if (c == '"') {
      const size_t end = skipString(i);
      lastString = t_.substr(i, end - i);
      i = end;
    } else if (c == '{' || c == '[') {
      if (depth_ == 0 && c == '{') topObject_ = true;
      // The outermost bracket counts as well: with a limit of 64, a top-level object can hold
      // values of up to 63 further levels.
      if (++depth_ > limits_.maxDepth) {
        if (!topObject_) {
          out.problem = "nested deeper than " + std::to_string(limits_.maxDepth);
          return false;
        }
        valueTooDeep_ = true;
      }
      ++i;
    } else if (c == '}' || c == ']' || (c == ',' && depth_ == 1)) {
      // Has to run before the depth is lowered, since drop() takes depth 1 as the sign of a whole
      // value. Here `i` is the comma or brace that ends the value, and it stays in the text.
      if (depth_ == 1 && topObject_ && valueTooDeep_) {
        drop(valueBegin_, i, "nested deeper than " + std::to_string(limits_.maxDepth), out);
        valueTooDeep_ = false;
      }
      if (c != ',' && depth_ > 0) --depth_;
      ++i;
    } else if (c == ':' && depth_ == 1) {
      key_ = lastString;
      valueBegin_ = ++i;
    } else if (isNumberChar(c) || isLetter(c)) {
      size_t end = i + 1;
      // A minus sign followed by a letter starts a word, so -Infinity is read as one token and not
      // as a lone sign.
      const bool word = isLetter(c) || (c == '-' && end < t_.size() && isLetter(t_[end]));
      while (end < t_.size() && (word ? isLetter(t_[end]) : isNumberChar(t_[end]))) ++end;
      const std::string token(t_.substr(i, end - i));
      // Inside a value that is already too deep, single tokens need no entry; the whole value goes
      // anyway.
      if (!valueTooDeep_) {
        if (word && token != "true" && token != "false" && token != "null") {
          const std::string bare = token[0] == '-' ? token.substr(1) : token;
          for (const char* name : {"NaN", "nan", "Infinity", "infinity", "inf", "Inf"})
            if (bare == name) drop(i, end, shortened(token) + " is no number JSON holds", out);
        } else if (!word && std::isinf(parseDouble(token))) {
          drop(i, end, shortened(token) + " is out of range", out);
        }
      }
      i = end;
    } else {
      ++i;
    }
  }
  return true;
}

std::string Scanner::rewritten() const {
  std::string text;
  text.reserve(t_.size());
  size_t at = 0;
  for (const Span& s : spans_) {
    text.append(t_.substr(at, s.begin - at));
    text += "null";
    at = s.end;
  }
  text.append(t_.substr(at));
  return text;
}
}  // namespace

StoredJson readStoredJson(std::string_view text, const StoredJsonLimits& limits) {
  StoredJson out;
  if (text.size() > limits.maxBytes) {
    out.problem = "larger than " + std::to_string(limits.maxBytes) + " bytes";
    return out;
  }
  Scanner scanner(text, limits);
  if (!scanner.run(out)) {
    out.dropped.clear();
    return out;
  }
  // The copy is made only when something was dropped. With exceptions off, bad text comes back as
  // a discarded value.
  json parsed = out.dropped.empty() ? json::parse(text, nullptr, false)
                                    : json::parse(scanner.rewritten(), nullptr, false);
  if (parsed.is_discarded()) {
    out.problem = "not JSON";
    out.dropped.clear();
    return out;
  }
  if (parsed.is_object()) {
    for (const std::string& raw : scanner.wholeKeys()) {
      // Keys were noted as raw tokens, so they are parsed to undo escapes before the lookup.
      const json key = json::parse(raw, nullptr, false);
      if (key.is_string()) {
        auto it = parsed.find(key.get<std::string>());
        // With a repeated key the last value wins: in {"a": 1e400, "a": 1} the key holds 1 and is
        // kept, so only a null is erased.
        if (it != parsed.end() && it->is_null()) parsed.erase(it);
      }
    }
  }
  // May be any kind of JSON; callers that need an object check for it.
  out.value = std::move(parsed);
  return out;
}

std::string storedJsonText(const json& value) {
  // Bytes that are not UTF-8 are written as U+FFFD rather than stopping every save.
  const auto compact = [](const json& v) {
    return v.dump(-1, ' ', false, json::error_handler_t::replace);
  };
  if (!value.is_object() || value.empty()) return compact(value) + "\n";
  std::string text = "{\n";
  // Counts down so that the last member gets no comma, which JSON would not allow.
  size_t left = value.size();
  for (const auto& [key, v] : value.items()) {
    text += "  " + compact(json(key)) + ": " + compact(v);
    text += --left ? ",\n" : "\n";
  }
  return text + "}\n";
}

}  // namespace pg
