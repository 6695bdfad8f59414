// Writes the hostile inputs into a folder, for
// bench/run_hostile_bench.sh:
//   flooding-keys.yaml   50,000 keys crowding one stretch of the unseeded
//                        index, and ordinary-keys.yaml, 50,000 keys of the
//                        same form, each one document named flood
//   documents.yaml       250,000 documents a: 1, for a 60,000-segment path
//                        and for one that misses at once
//   deep-items.yaml      4,000 nested flow sequences around 100,000 items
//   deeper-items.yaml    8,000 of them around 1,000,000 items
//   anchor-copies.yaml   30 aliases of an anchor nested 3,000 deep
//   large-second.yaml    two matches, the second holding a 150 MB scalar
//   anchors-1m.yaml      one document named x of 1,000,000 entries, each
//                        with an anchor of its own, and entries-1m.yaml,
//                        the same without the anchors; anchors-2m.yaml and
//                        entries-2m.yaml, of 2,000,000
//
//   qelt_hostile_streams FOLDER
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>

#include "support/hostile_input.h"

namespace {

bool write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

std::string nested_items(std::size_t depth, int items) {
  std::string text = "metadata:\n  name: flood\nv: " + std::string(depth, '[');
  text += "1";
  for (int item = 1; item < items; ++item) text += ", 1";
  return text + std::string(depth, ']') + "\n";
}

std::string anchor_copies(std::size_t depth, int copies) {
  std::string text = "metadata:\n  name: flood\na: &a ";
  for (std::size_t level = 0; level < depth; ++level) text += "{k: ";
  text += "x" + std::string(depth, '}') + "\nb: [*a";
  for (int copy = 1; copy < copies; ++copy) text += ", *a";
  return text + "]\n";
}

// One document named x whose items are entries "- &aN v", or "- v".
std::string entries(int count, bool anchored) {
  std::string text = "metadata:\n  name: x\nitems:\n";
  for (int i = 0; i < count; ++i) {
    text += anchored ? "- &a" + std::to_string(i) + " v\n" : "- v\n";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qelt_hostile_streams FOLDER\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  std::string documents;
  for (int i = 0; i < 250000; ++i) documents += "a: 1\n---\n";
  documents += "a: 1\n";
  const bool written =
      write(folder + "flooding-keys.yaml",
            qelt::testing::mapping_of_keys(
                "flood", qelt::testing::flooding_keys(50000))) &&
      write(folder + "ordinary-keys.yaml",
            qelt::testing::mapping_of_keys(
                "flood", qelt::testing::ordinary_keys(50000))) &&
      write(folder + "documents.yaml", documents) &&
      write(folder + "deep-items.yaml", nested_items(4000, 100000)) &&
      write(folder + "deeper-items.yaml", nested_items(8000, 1000000)) &&
      write(folder + "anchor-copies.yaml", anchor_copies(3000, 30)) &&
      write(folder + "anchors-1m.yaml", entries(1000000, true)) &&
      write(folder + "entries-1m.yaml", entries(1000000, false)) &&
      write(folder + "anchors-2m.yaml", entries(2000000, true)) &&
      write(folder + "entries-2m.yaml", entries(2000000, false)) &&
      write(folder + "large-second.yaml",
            "metadata:\n  name: flood\n---\nmetadata:\n  name: flood\n"
            "data: " +
                std::string(150'000'000, 'x') + "\n");
  if (!written) {
    std::fprintf(stderr, "qelt_hostile_streams: cannot write into %s\n",
                 folder.c_str());
    return 1;
  }
  return 0;
}
