// What a shared library offers and needs, read from its own file: the
// names it exports and the libraries it takes functions from. For the
// checks that a unit exports the interface and nothing else, and depends
// on the system's own libraries only.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct ImageInterface {
  bool read = false;                  // false: not a library of this system, or unreadable
  std::vector<std::string> exported;  // defined, visible names (functions and data)
  std::vector<std::string> imported;  // file names of the libraries it depends on
};

ImageInterface ReadImageInterface(const std::string& path);

}  // namespace testsupport
