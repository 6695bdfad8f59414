// Fuzz target: every document that loads is written, the text is loaded
// again, and the two trees must be the same document (a bad value may come
// back a null, a real reading as an integer that integer). The documents
// are also rendered as matches under budgets around their printed size: a
// budget is refused exactly when the text would pass it, and otherwise
// holds the same text as no budget. Input that is not UTF-8 never reaches
// the loader in the program, so it is left out.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "../tests/unit/writer_roundtrip_check.h"
#include "app/print_matches.h"
#include "base/utf8.h"
#include "document/loader.h"

namespace {

std::string joined(std::vector<std::string> blocks) {
  std::string text;
  for (const std::string& block : blocks) text += block;
  return text;
}

void check_budgets(std::span<const qelt::document::Node* const> roots) {
  if (roots.empty()) return;
  qelt::app::RenderedMatches unbounded(
      std::numeric_limits<std::uint64_t>::max());
  for (const qelt::document::Node* root : roots) {
    if (!unbounded.try_add(*root)) std::abort();
  }
  const std::uint64_t total = unbounded.size();
  const std::string whole = joined(std::move(unbounded).take_blocks());
  for (const std::uint64_t budget : {total, total - 1, total / 2}) {
    qelt::app::RenderedMatches rendered(budget);
    bool fits = true;
    for (const qelt::document::Node* root : roots) {
      if (!rendered.try_add(*root)) {
        fits = false;
        break;
      }
    }
    if (fits != (total <= budget) || rendered.size() > budget) std::abort();
    if (fits && joined(std::move(rendered).take_blocks()) != whole) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!qelt::base::is_valid_utf8(input)) return 0;
  const qelt::document::LoadResult loaded =
      qelt::document::load_documents(input);
  if (!loaded.ok()) return 0;
  for (const qelt::document::Node* root : loaded.documents().roots()) {
    if (const auto fault = qelt::testing::round_trip_fault(*root)) {
      std::fprintf(stderr, "round trip fault: %s\n", fault->c_str());
      std::abort();
    }
  }
  check_budgets(loaded.documents().roots());
  return 0;
}
