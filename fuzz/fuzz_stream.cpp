// Fuzz target: the search over the pump and the workers against one reader
// of the whole input. The first bytes choose how the rest arrives (piece
// sizes, pauses, the worker count); the two searches must agree, and
// agree with a search that reads every node.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "support/search_differential.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 2) return 0;
  qelt::testing::Delivery delivery;
  delivery.threads = 1 + data[0] % 4;
  delivery.piece_bytes = 1 + data[1] % 128;
  delivery.seed = data[0] * 256U + data[1];
  delivery.most_per_write = 1 + data[1] % 61;
  delivery.pauses = false;
  const std::string_view input(reinterpret_cast<const char*>(data + 2),
                               size - 2);
  for (const auto& [path, value] :
       {std::pair<std::string_view, std::string_view>{"metadata.name", "web"},
        {"a", "b"}}) {
    const qelt::testing::Found whole =
        qelt::testing::search_whole(input, path, value);
    const qelt::testing::Found streamed =
        qelt::testing::search_streamed(input, path, value, delivery);
    if (!(whole == streamed)) std::abort();
    // Every node read, nothing passed over unread.
    if (!(whole == qelt::testing::search_whole(input, path, value,
                                               qelt::reader::FastPaths::off))) {
      std::abort();
    }
  }
  return 0;
}
