// Writes the model description of the linked model: describe <Name> <file>.
// Fails (status 1, with a reason) when the name is not the linked model's or
// the file cannot be written.
#include <cstdio>
#include <cstring>
#include <string>

#include "fmi/describe/model_description.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    (void)std::fprintf(stderr, "usage: %s <model name> <output file>\n",
                       argc > 0 ? argv[0] : "describe");
    return 1;
  }
  if (std::strcmp(argv[1], velkor::theModel.identifier) != 0) {
    (void)std::fprintf(stderr, "%s: this tool describes %s, not %s\n", argv[0],
                       velkor::theModel.identifier, argv[1]);
    return 1;
  }
  const std::string text = velkor::modelDescription(velkor::theModel);
  std::FILE* file = std::fopen(argv[2], "wb");
  if (!file) {
    std::perror(argv[2]);
    return 1;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !written) {
    (void)std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
    return 1;
  }
  return 0;
}
