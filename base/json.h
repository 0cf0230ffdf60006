// The one JSON value of the plug-in: the launcher's messages, the settings, the
// allowed-network file and every LocalSend body are read and written with it.
// Arrays and objects live in shared storage, so copies are cheap and see each
// other's changes; lookups never fail and give shared empty values instead.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base {

// Which characters of a string are written as escapes. required: only what JSON
// itself needs (the form every file and message uses). peerChars: also DEL, the C1
// controls and the direction and invisible format characters of shown_text.h, as
// \uXXXX, so JSON lines on a terminal hold the same values and nothing acts on it.
enum class JsonEscapes : std::int32_t { required = 0, peerChars = 1 };

class Json {
 public:
  enum class Kind : std::int32_t { null = 0, boolean = 1, number = 2, string = 3, array = 4, object = 5 };
  using Array = std::vector<Json>;
  using Object = std::map<std::string, Json>;

  Kind kind = Kind::null;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::shared_ptr<Array> array;
  std::shared_ptr<Object> object;

  Json() = default;
  Json(bool value) : kind(Kind::boolean), boolean(value) {}
  // std::int64_t is long on Linux and long long on Windows: both are taken.
  Json(long long value) : kind(Kind::number), number(static_cast<double>(value)) {}
  Json(long value) : Json(static_cast<long long>(value)) {}
  Json(int value) : Json(static_cast<long long>(value)) {}
  Json(unsigned value) : Json(static_cast<long long>(value)) {}
  Json(unsigned long value) : kind(Kind::number), number(static_cast<double>(value)) {}
  Json(unsigned long long value) : kind(Kind::number), number(static_cast<double>(value)) {}
  Json(double value) : kind(Kind::number), number(value) {}
  Json(std::string value) : kind(Kind::string), string(std::move(value)) {}
  Json(const char* value) : kind(Kind::string), string(value) {}
  Json(std::string_view value) : kind(Kind::string), string(value) {}
  Json(Array values) : kind(Kind::array), array(std::make_shared<Array>(std::move(values))) {}
  Json(Object members) : kind(Kind::object), object(std::make_shared<Object>(std::move(members))) {}

  // The builders of an object and an array ("object" and "array" name the storage
  // fields). In an object built from pairs the first pair of a key wins.
  static Json makeObject(std::initializer_list<std::pair<std::string, Json>> pairs);
  static Json makeArray(std::initializer_list<Json> values) { return Json(Array(values)); }

  bool isNull() const { return kind == Kind::null; }
  bool isBool() const { return kind == Kind::boolean; }
  bool isNumber() const { return kind == Kind::number; }
  bool isString() const { return kind == Kind::string; }
  bool isArray() const { return kind == Kind::array; }
  bool isObject() const { return kind == Kind::object; }

  // Never inserts; anything but an object member gives the shared Null.
  const Json& get(std::string_view key) const;
  const Json& operator[](std::string_view key) const { return get(key); }
  const Array& items() const;
  const Object& members() const;
  const std::string& str() const;

  // Turns a non-object into a new, empty object first; replaces an existing member.
  void set(const std::string& key, Json value);

  // Gives nothing on failure; error (when given) receives "<what> at <position>".
  static std::optional<Json> parse(std::string_view text, std::string* error = nullptr);
  std::string dump(JsonEscapes escapes = JsonEscapes::required) const;
  void dumpTo(std::string& out, JsonEscapes escapes = JsonEscapes::required) const;
};

// JSON string form of a byte string, quotes included; ill-formed UTF-8 becomes U+FFFD.
void appendJsonString(std::string& out, std::string_view text, JsonEscapes escapes = JsonEscapes::required);

}  // namespace base
