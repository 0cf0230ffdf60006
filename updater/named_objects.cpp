/*
 * Flattens an object name into a single path component: "Local\Rendalo.Instance" becomes
 * "Local_Rendalo.Instance".
 */
#include "updater/named_objects.h"

namespace ostrival {

std::string objectFileName(const std::string& name) {
  std::string fileName = name;
  for (char& c : fileName)
    if (c == '\\' || c == '/') c = '_';
  return fileName;
}

}  // namespace ostrival
