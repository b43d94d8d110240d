// The structured variable naming convention of FMI 2.0, as a host's checker
// applies it to every name of a description that declares it:
//
//   name            = identifier | "der(" identifier ["," unsignedInteger] ")"
//   identifier      = B-name [arrayIndices] {"." B-name [arrayIndices]}
//   B-name          = nondigit {digit | nondigit} | Q-name
//   nondigit        = "_" | "a" .. "z" | "A" .. "Z"
//   digit           = "0" .. "9"
//   Q-name          = "'" (Q-char | escape) {Q-char | escape} "'"
//   Q-char          = nondigit | digit | "!" | "#" | "$" | "%" | "&" | "(" | ")"
//                     | "*" | "+" | "," | "-" | "." | "/" | ":" | ";" | "<" | ">"
//                     | "=" | "?" | "@" | "[" | "]" | "^" | "{" | "}" | "|" | "~"
//                     | " "
//   escape          = "\'" | "\"" | "\?" | "\\" | "\a" | "\b" | "\f" | "\n"
//                     | "\r" | "\t" | "\v"
//   arrayIndices    = "[" unsignedInteger {"," unsignedInteger} "]"
//   unsignedInteger = digit {digit}
//
// No blanks anywhere but inside a Q-name. A reader that works on the text
// alone, written from the grammar and nothing else.
#pragma once

#include <cstring>
#include <string_view>

namespace structuredname {

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool name() {
    if (take("der(")) {
      if (!identifier()) return false;
      if (take(",") && !unsignedInteger()) return false;
      return take(")") && done();
    }
    return identifier() && done();
  }

 private:
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }
  static bool isNondigit(char c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  }
  static bool isQChar(char c) {
    return isNondigit(c) || isDigit(c) ||
           (c != 0 && std::strchr("!#$%&()*+,-./:;<>=?@[]^{}|~ ", c));
  }

  bool done() const { return at_ == text_.size(); }
  char peek() const { return done() ? '\0' : text_[at_]; }
  bool take(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  bool identifier() {
    do {
      if (!bName()) return false;
      if (peek() == '[' && !arrayIndices()) return false;
    } while (take("."));
    return true;
  }

  bool bName() {
    if (peek() == '\'') return qName();
    if (!isNondigit(peek())) return false;
    while (isNondigit(peek()) || isDigit(peek())) ++at_;
    return true;
  }

  bool qName() {
    ++at_;  // the opening quote
    std::size_t characters = 0;
    for (;; ++characters) {
      const char c = peek();
      if (c == '\'') break;
      if (c == '\\') {
        ++at_;
        if (peek() == '\0' || !std::strchr("'\"?\\abfnrtv", peek())) return false;
        ++at_;
      } else if (isQChar(c)) {
        ++at_;
      } else {
        return false;  // the end of the text, or a character no Q-name holds
      }
    }
    ++at_;  // the closing quote
    return characters > 0;
  }

  bool arrayIndices() {
    ++at_;  // "["
    do {
      if (!unsignedInteger()) return false;
    } while (take(","));
    return take("]");
  }

  bool unsignedInteger() {
    if (!isDigit(peek())) return false;
    while (isDigit(peek())) ++at_;
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// The name follows the structured naming convention.
inline bool isStructuredName(std::string_view text) { return Reader(text).name(); }

}  // namespace structuredname
