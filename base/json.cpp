/*
 * Reads JSON text into Json values and writes them back. Json::parse runs a JsonReader over the
 * text: readValue looks at the next character and hands on to the reader for that kind, and
 * readArray and readObject call it again one level deeper. On success a reader leaves position_
 * just past what it took; after the first failure the callers unwind and parseWhole discards what
 * was built. dumpTo walks a value in the same recursive way and appends to one string. Both
 * directions use wellFormedLength, so they agree on which bytes are valid UTF-8.
 */
#include "base/json.h"

#include "base/shown_text.h"
#include "base/text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace base {
namespace {

// Bounds the recursion of readValue, and so the stack that nested input can use. The outermost
// value has depth 0, so a number inside 64 arrays is read and one inside 65 is refused.
constexpr int kMaxDepth = 64;

// A single static value, so that get can return a reference that stays valid when there is no
// member to refer to.
const Json& sharedNull() {
  static const Json value;
  return value;
}

bool isWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Length of the well-formed UTF-8 sequence at text[i] (a byte of 0x80 or above), or 0.
std::size_t wellFormedLength(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  std::size_t length = 0;
  // The range allowed for the second byte. Four lead bytes narrow it: E0 and F0 to exclude
  // overlong forms, ED to exclude the surrogates, and F4 to exclude values above U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must come before the continuation bytes are read, since a sequence may be cut off by the end
  // of the text.
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

// A recursive-descent reader for one text. It holds only a view, so the text must outlive it, and
// position_ never passes the end, which keeps the subtractions from text_.size() from wrapping.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  std::optional<Json> parseWhole(std::string* error) {
    skipWhitespace();
    Json value = readValue(0);
    if (error_.empty()) {
      skipWhitespace();
      if (position_ != text_.size()) fail("trailing characters");
    }
    if (!error_.empty()) {
      if (error) *error = error_;
      return std::nullopt;
    }
    return value;
  }

 private:
  void fail(const char* message) {
    // Only the first failure is kept, because it names the place where reading went wrong; later
    // calls while unwinding change nothing.
    if (error_.empty()) error_ = std::string(message) + " at " + std::to_string(position_);
  }
  bool failed() const { return !error_.empty(); }
  bool atEnd() const { return position_ >= text_.size(); }
  char peek() const { return text_[position_]; }

  void skipWhitespace() {
    while (!atEnd() && isWhitespace(peek())) ++position_;
  }

  bool matchLiteral(std::string_view literal) {
    // Moves only on a full match, so after "nul" the error in readValue still gives the position
    // of the "n".
    if (text_.size() - position_ < literal.size() || text_.substr(position_, literal.size()) != literal) return false;
    position_ += literal.size();
    return true;
  }

  Json readValue(int depth) {
    if (depth > kMaxDepth) {
      fail("nested too deep");
      return Json();
    }
    if (atEnd()) {
      fail("unexpected character");
      return Json();
    }
    char c = peek();
    switch (c) {
      case '"': {
        std::string s;
        readString(s);
        return Json(std::move(s));
      }
      case '[':
        return readArray(depth);
      case '{':
        return readObject(depth);
      case 'f':
        if (matchLiteral("false")) return Json(false);
        break;
      case 'n':
        if (matchLiteral("null")) return Json();
        break;
      case 't':
        if (matchLiteral("true")) return Json(true);
        break;
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return readNumber();
    }
    // Reached by a misspelt literal as well as by a character that starts no value.
    fail("unexpected character");
    return Json();
  }

  Json readNumber() {
    std::size_t start = position_;
    if (peek() == '-') ++position_;
    while (!atEnd()) {
      char c = peek();
      // Collects every character a number may contain and leaves the order to strtod. For "1-2"
      // all three are taken, strtod stops after "1", and the end check below refuses it.
      if ((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-') {
        ++position_;
      } else {
        break;
      }
    }
    // strtod needs a terminating zero, which a view into the text does not have.
    std::string digits(text_.substr(start, position_ - start));
    char* end = nullptr;
    double value = std::strtod(digits.c_str(), &end);
    // The finite check refuses a number too large for a double, such as 1e999, which strtod gives
    // as infinity.
    if (end == digits.c_str() || end != digits.c_str() + digits.size() || !std::isfinite(value)) {
      fail("bad number");
      return Json();
    }
    return Json(value);
  }

  bool readHex4(std::uint32_t& value) {
    if (text_.size() - position_ < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
      int digit = hexDigitValue(text_[position_ + i]);
      if (digit < 0) return false;
      value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    position_ += 4;
    return true;
  }

  void readUnicodeEscape(std::string& out) {
    std::uint32_t unit = 0;
    if (!readHex4(unit)) {
      fail("bad \\u escape");
      return;
    }
    std::uint32_t codePoint = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (text_.size() - position_ < 2 || text_[position_] != '\\' || text_[position_ + 1] != 'u') {
        codePoint = 0xFFFD;
      } else {
        position_ += 2;
        std::uint32_t low = 0;
        if (!readHex4(low) || low < 0xDC00 || low > 0xDFFF) {
          fail("bad surrogate pair");
          return;
        }
        codePoint = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      codePoint = 0xFFFD;
    }
    appendUtf8(out, codePoint);
  }

  void readString(std::string& out) {
    ++position_;  // the opening quotation mark
    for (;;) {
      if (atEnd()) {
        fail("unterminated string");
        return;
      }
      char c = text_[position_++];
      if (c == '"') return;
      // The cast matters where char is signed: bytes from 0x80 up would be negative there and
      // count as control characters.
      if (static_cast<unsigned char>(c) < 0x20) {
        fail("control character in string");
        return;
      }
      if (static_cast<unsigned char>(c) >= 0x80) {
        // Ill-formed UTF-8 becomes U+FFFD a byte at a time, as the writer would print
        // it, so that keys are ordered, compared and written as the same text.
        std::size_t length = wellFormedLength(text_, position_ - 1);
        if (length == 0) {
          out += "\xEF\xBF\xBD";
        } else {
          out.append(text_.substr(position_ - 1, length));
          // position_ is already past the lead byte, so only the remaining length - 1 bytes are
          // skipped.
          position_ += length - 1;
        }
        continue;
      }
      if (c != '\\') {
        out += c;
        continue;
      }
      if (atEnd()) {
        fail("unterminated escape");
        return;
      }
      char letter = text_[position_++];
      switch (letter) {
        case '"':
        case '/':
        case '\\':
          out += letter;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u':
          readUnicodeEscape(out);
          // Without this return the loop would go on reading after a bad escape.
          if (failed()) return;
          break;
        default:
          fail("bad escape");
          return;
      }
    }
  }

  Json readArray(int depth) {
    ++position_;
    Json::Array values;
    skipWhitespace();
    // The only place where a bracket may close without a value before it. After a comma a value is
    // required, so "[1,]" fails at the "]".
    if (!atEnd() && peek() == ']') {
      ++position_;
      return Json(std::move(values));
    }
    for (;;) {
      skipWhitespace();
      Json value = readValue(depth + 1);
      if (failed()) return Json();
      values.push_back(std::move(value));
      skipWhitespace();
      if (atEnd()) break;
      char c = text_[position_];
      if (c == ',') {
        ++position_;
        continue;
      }
      if (c == ']') {
        ++position_;
        return Json(std::move(values));
      }
      break;
    }
    fail("expected , or ]");
    return Json();
  }

  Json readObject(int depth) {
    ++position_;
    Json::Object members;
    skipWhitespace();
    if (!atEnd() && peek() == '}') {
      ++position_;
      return Json(std::move(members));
    }
    for (;;) {
      skipWhitespace();
      if (atEnd() || peek() != '"') {
        fail("expected a key");
        return Json();
      }
      std::string key;
      readString(key);
      if (failed()) return Json();
      skipWhitespace();
      if (atEnd() || peek() != ':') {
        fail("expected :");
        return Json();
      }
      ++position_;
      skipWhitespace();
      Json value = readValue(depth + 1);
      if (failed()) return Json();
      // Assignment lets the last of several equal keys win, unlike makeObject, where the first
      // does: {"a":1,"a":2} gives 2.
      members[std::move(key)] = std::move(value);
      skipWhitespace();
      if (atEnd()) break;
      char c = text_[position_];
      if (c == ',') {
        ++position_;
        continue;
      }
      if (c == '}') {
        ++position_;
        return Json(std::move(members));
      }
      break;
    }
    fail("expected , or }");
    return Json();
  }

  std::string_view text_;
  std::size_t position_ = 0;
  std::string error_;
};

// The code point of the well-formed sequence of length bytes at text[i].
char32_t codePointAt(std::string_view text, std::size_t i, std::size_t length) {
  auto byte = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(text[k])); };
  // Masks off the length bits of the lead byte; each later byte then adds six bits. C3 A9 gives
  // 0x03, then 0xC0 | 0x29 = 0xE9.
  char32_t value = byte(i) & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < length; ++k) value = (value << 6) | (byte(i + k) & 0x3F);
  return value;
}

// "\u" and four lower-case hex digits; only for code points below U+10000.
void appendUnicodeEscape(std::string& out, char32_t c) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
  out += buffer;
}

void appendNumber(std::string& out, double value) {
  // Whole values print without a point or exponent, so 5.0 is written as "5". The bound keeps the
  // cast within 64 bits and sends infinity on to the next test, and NaN fails the comparison with
  // its own floor.
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    out += std::to_string(static_cast<std::int64_t>(value));
    return;
  }
  if (!std::isfinite(value)) {
    // Not JSON otherwise; such a value is only ever built in code.
    out += "null";
    return;
  }
  char buffer[64];
  // Seventeen significant digits are enough for a double to read back as the same value, though
  // 0.1 is written as 0.10000000000000001.
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  out += buffer;
}

}  // namespace

Json Json::makeObject(std::initializer_list<std::pair<std::string, Json>> pairs) {
  Object members;
  for (const auto& [key, value] : pairs) members.emplace(key, value);
  return Json(std::move(members));
}

const Json& Json::get(std::string_view key) const {
  if (kind != Kind::object || !object) return sharedNull();
  auto found = object->find(std::string(key));
  return found == object->end() ? sharedNull() : found->second;
}

const Json::Array& Json::items() const {
  static const Array empty;
  return kind == Kind::array && array ? *array : empty;
}

const Json::Object& Json::members() const {
  static const Object empty;
  return kind == Kind::object && object ? *object : empty;
}

const std::string& Json::str() const {
  static const std::string empty;
  return kind == Kind::string ? string : empty;
}

void Json::set(const std::string& key, Json value) {
  // An existing object is changed in its shared storage, so copies of it see the new member. A
  // value of another kind gets fresh storage, which no earlier copy shares.
  if (kind != Kind::object || !object) {
    *this = Json(Object{});
  }
  (*object)[key] = std::move(value);
}

std::optional<Json> Json::parse(std::string_view text, std::string* error) {
  return JsonReader(text).parseWhole(error);
}

std::string Json::dump(JsonEscapes escapes) const {
  std::string out;
  dumpTo(out, escapes);
  return out;
}

// Appends to the caller's string, so nested values need no strings of their own. Members come out
// in the map's key order, not in the order they were read or set.
void Json::dumpTo(std::string& out, JsonEscapes escapes) const {
  switch (kind) {
    case Kind::null:
      out += "null";
      break;
    case Kind::boolean:
      out += boolean ? "true" : "false";
      break;
    case Kind::number:
      appendNumber(out, number);
      break;
    case Kind::string:
      appendJsonString(out, string, escapes);
      break;
    case Kind::array: {
      out += '[';
      bool first = true;
      for (const Json& value : items()) {
        if (!first) out += ',';
        first = false;
        value.dumpTo(out, escapes);
      }
      out += ']';
      break;
    }
    case Kind::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, value] : members()) {
        if (!first) out += ',';
        first = false;
        appendJsonString(out, key, escapes);
        out += ':';
        value.dumpTo(out, escapes);
      }
      out += '}';
      break;
    }
  }
}

void appendJsonString(std::string& out, std::string_view text, JsonEscapes escapes) {
  const bool peerChars = escapes == JsonEscapes::peerChars;
  out += '"';
  // The loop has no step of its own: each branch moves i by the bytes it used, one for an
  // ill-formed byte and the whole length for a valid sequence.
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      std::size_t length = wellFormedLength(text, i);
      if (length == 0) {
        out += "\xEF\xBF\xBD";
        ++i;
      } else if (peerChars && length <= 3 && peerCharKind(codePointAt(text, i, length)) != PeerChar::plain) {
        appendUnicodeEscape(out, codePointAt(text, i, length));
        i += length;
      } else {
        out.append(text.substr(i, length));
        i += length;
      }
      continue;
    }
    // DEL lies above the 0x20 limit tested in the switch below, so it needs its own case.
    if (peerChars && c == 0x7F) {
      appendUnicodeEscape(out, c);
      ++i;
      continue;
    }
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c < 0x20) {
          appendUnicodeEscape(out, c);
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

}  // namespace base
