/*
 * Turns a file name sent by a peer into a relative path that stays inside the receive folder, and
 * supplies the helpers for shortening, numbering and recognising names. safeRelativePath refuses
 * rooted names, splits the rest at either slash, has each component cleaned and joins what is
 * kept. One refused component refuses the whole name, while empty ones just vanish. The functions
 * share no state and work on UTF-16 units, though a component must also fit a limit in UTF-8
 * bytes.
 */
#include "engine/receive/safe_names.h"

#include <algorithm>
#include <vector>

#include "base/shown_text.h"
#include "base/text.h"

namespace localsend {
namespace {

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

// Never leaves half a surrogate pair at the end: with limit 5 and a pair in the fifth and sixth
// units, four units remain.
std::u16string cutUnits(std::u16string_view text, std::size_t limit) {
  std::u16string cut(text.substr(0, limit));
  if (!cut.empty() && isHighSurrogate(cut.back())) cut.pop_back();
  return cut;
}

// Controls (C0, DEL, C1), direction controls and invisible format characters would
// act on a terminal that lists the folder or make a name pass for another; the rest
// are the characters some file systems refuse.
bool replacedInNames(char16_t unit) {
  // Slashes are not listed because safeRelativePath has already split the name at them.
  return base::peerCharKind(unit) != base::PeerChar::plain || unit == u'"' || unit == u'*' || unit == u':' ||
         unit == u'<' || unit == u'>' || unit == u'?' || unit == u'|';
}

// Dropped skips the component and goes on; Refused rejects the whole name.
enum class Component { Kept, Dropped, Refused };

// Makes one component of a sender's name safe in place.
Component cleanComponent(std::u16string& part) {
  if (part == u"..") return Component::Refused;
  // Noted before trimming, which erases the evidence: "... " trims to nothing and is refused,
  // while "." or a lone space is merely dropped.
  bool hadDots = part.size() >= 2 && part.find(u"..") != std::u16string::npos;
  // Windows ignores trailing dots and spaces, so they go before the reserved-name check. At the
  // front only spaces go, which keeps ".config" intact.
  std::size_t end = part.find_last_not_of(u". ");
  part.erase(end == std::u16string::npos ? 0 : end + 1);
  std::size_t begin = part.find_first_not_of(u' ');
  part.erase(0, begin == std::u16string::npos ? part.size() : begin);
  if (part.empty()) return hadDots ? Component::Refused : Component::Dropped;
  for (char16_t& unit : part) {
    if (replacedInNames(unit)) unit = u'_';
  }
  // Done before cutting, so the added underscore counts towards the limits.
  if (isReservedName(part)) part.insert(part.begin(), u'_');
  // Each try cuts the whole name afresh with a limit one lower, so the extension survives. Units
  // alone are not enough: one CJK unit takes three bytes in UTF-8.
  std::u16string whole = std::move(part);
  std::size_t limit = kMaxComponentUnits;
  part = cutName(whole, limit);
  while (base::toUtf8(part).size() > kMaxComponentBytes) part = cutName(whole, --limit);
  return Component::Kept;
}

}  // namespace

char16_t asciiUpper(char16_t unit) {
  return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

// The suffix matches in either ASCII case, as some file systems treat both spellings as one file.
bool isPartialFileName(std::u16string_view name) {
  if (name.size() < 8 || name.front() != u'.') return false;
  std::u16string_view tail = name.substr(name.size() - kPartialSuffix.size());
  return std::equal(tail.begin(), tail.end(), kPartialSuffix.begin(),
                    [](char16_t a, char16_t b) { return asciiUpper(a) == asciiUpper(b); });
}

// Overwrites the suffix's first unit instead of inserting one, so the length in units stays the
// same.
std::u16string unlikePartialFileName(std::u16string_view name) {
  std::u16string kept(name);
  if (isPartialFileName(kept)) kept[kept.size() - kPartialSuffix.size()] = u'_';
  return kept;
}

std::optional<std::u16string> safeRelativePath(std::string_view fileName) {
  std::u16string name = base::toWide(fileName);
  // Must come before splitting, which would hide the root: "/a" would pass as "a", and "C:a" as
  // "C_a".
  if (!name.empty() && (name[0] == u'/' || name[0] == u'\\')) return std::nullopt;
  if (name.size() >= 2 && name[1] == u':') return std::nullopt;

  std::vector<std::u16string> kept;
  std::size_t start = 0;
  // The <= gives an empty name, or one ending in a slash, a last empty component, which is
  // dropped: "a//b/" yields "a" and "b". After the last component start is size + 1 and the loop
  // ends.
  while (start <= name.size()) {
    std::size_t stop = name.find_first_of(u"/\\", start);
    if (stop == std::u16string::npos) stop = name.size();
    std::u16string part = name.substr(start, stop - start);
    start = stop + 1;
    switch (cleanComponent(part)) {
      case Component::Refused:
        return std::nullopt;
      case Component::Dropped:
        break;
      case Component::Kept:
        // Checked while splitting so a name of thousands of components stops early.
        if (kept.size() == kMaxPathComponents) return std::nullopt;
        kept.push_back(std::move(part));
        break;
    }
  }
  // Reached when every component was dropped, as for "" or "./"; a fixed name stands in.
  if (kept.empty()) return std::u16string(u"\u6587\u4EF6");
  std::u16string path;
  for (const std::u16string& part : kept) {
    if (!path.empty()) path += kPathSeparator;
    path += part;
  }
  return path;
}

// Windows reserves device names whatever extension follows, so only the part before the first dot
// counts: "con .tar.gz" is tested as "CON".
bool isReservedName(std::u16string_view component) {
  std::u16string stem(component.substr(0, component.find(u'.')));
  std::size_t end = stem.find_last_not_of(u' ');
  stem.erase(end == std::u16string::npos ? 0 : end + 1);
  for (char16_t& unit : stem) unit = asciiUpper(unit);
  if (stem == u"CON" || stem == u"PRN" || stem == u"AUX" || stem == u"NUL" || stem == u"CONIN$" || stem == u"CONOUT$") {
    return true;
  }
  if (stem.size() != 4 || (stem.compare(0, 3, u"COM") != 0 && stem.compare(0, 3, u"LPT") != 0)) {
    return false;
  }
  // Windows also takes superscript one, two and three as port digits.
  char16_t digit = stem[3];
  return (digit >= u'0' && digit <= u'9') || digit == 0x00B9 || digit == 0x00B2 || digit == 0x00B3;
}

// Shortens the stem and keeps an extension of up to 16 units, dot included: "holiday.jpeg" at
// limit 9 becomes "holi.jpeg". A longer extension, or one that would fill the limit, is cut like
// any other text.
std::u16string cutName(std::u16string_view name, std::size_t limit) {
  if (name.size() <= limit) return std::u16string(name);
  std::size_t dot = name.rfind(u'.');
  if (dot != std::u16string_view::npos && dot >= 1) {
    std::size_t extension = name.size() - dot;
    if (extension <= 16 && extension < limit) {
      return cutUnits(name.substr(0, dot), limit - extension) + std::u16string(name.substr(dot));
    }
  }
  return cutUnits(name, limit);
}

// The number goes before the last extension: "a.tar.gz" with 2 gives "a.tar (2).gz". Folders and
// names whose only dot leads get it at the end, as in "v1.2 (2)" and ".profile (2)".
std::u16string numberedName(std::u16string_view name, unsigned n, bool folder) {
  std::u16string suffix = u" (" + base::toWide(std::to_string(n)) + u")";
  std::size_t dot = name.rfind(u'.');
  if (folder || dot == std::u16string_view::npos || dot == 0) return std::u16string(name) + suffix;
  return std::u16string(name.substr(0, dot)) + suffix + std::u16string(name.substr(dot));
}

}  // namespace localsend
