/*
 * Picks a file's declared type from its name alone, in one pass over a small fixed table; the
 * contents are not looked at, and what finds no match gets the generic binary type.
 */
#include "engine/core/mime_type.h"

#include <utility>

#include "base/text.h"

namespace localsend {
namespace {

// Extensions stand here in lower case and without the dot: only the file's side is lowered before
// an exact comparison, so an entry with a capital letter would never match.
constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"png", "image/png"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"heic", "image/heic"},
    {"bmp", "image/bmp"},
    {"svg", "image/svg+xml"},
    {"mp4", "video/mp4"},
    {"mov", "video/quicktime"},
    {"mkv", "video/x-matroska"},
    {"avi", "video/x-msvideo"},
    {"mp3", "audio/mpeg"},
    {"m4a", "audio/mp4"},
    {"wav", "audio/wav"},
    {"flac", "audio/flac"},
    {"txt", "text/plain"},
    {"md", "text/markdown"},
    {"csv", "text/csv"},
    {"html", "text/html"},
    {"pdf", "application/pdf"},
    {"zip", "application/zip"},
    {"apk", "application/vnd.android.package-archive"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
};

}  // namespace

std::string mimeType(std::string_view fileName) {
  std::size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  // "trip.old.JPG" gives "jpg" and so image/jpeg. A name ending in a dot leaves an empty
  // extension, which equals no entry and falls through to the generic type.
  std::string extension = base::asciiLower(fileName.substr(dot + 1));
  for (const auto& [known, type] : kTypes) {
    if (extension == known) return std::string(type);
  }
  return "application/octet-stream";
}

}  // namespace localsend
