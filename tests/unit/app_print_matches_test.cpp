#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "app/print_matches.h"
#include "base/fatal_stop.h"
#include "document/node.h"
#include "support/stdout_capture.h"
#include "unit/writer_tree_builder.h"

namespace {

using qelt::app::output_budget;
using qelt::app::RenderedMatches;
using qelt::document::Node;
using qelt::testing::integer;
using qelt::testing::StdoutCapture;
using qelt::testing::text;
using qelt::testing::TreeBuilder;

constexpr std::uint64_t ample = std::uint64_t{1} << 30;

// Renders documents within budget, as the search does, and prints them all
// as the run does, with standard output captured (or pointed at path,
// opened in mode): gives what was printed and whether it stopped short, at
// the budget or at a failed write.
struct Printed {
  std::string out;
  bool stopped = false;
};

Printed print_captured(const std::vector<const Node*>& documents,
                       std::uint64_t budget, const char* path = nullptr,
                       const char* mode = "w") {
  Printed printed;
  StdoutCapture capture(path, mode);
  try {
    RenderedMatches rendered(budget);
    for (const Node* document : documents) {
      if (!rendered.try_add(*document)) printed.stopped = true;
    }
    if (!printed.stopped) {
      qelt::app::print_rendered(std::move(rendered).take_blocks());
    }
  } catch (const qelt::base::FatalStop& stop) {
    EXPECT_EQ(stop.kind(), qelt::base::StopKind::composed);
    EXPECT_EQ(stop.failure().kind, qelt::base::FailureKind::write_failed);
    printed.stopped = true;
  }
  printed.out = capture.finish();
  return printed;
}

TEST(print_matches, each_document_is_followed_by_one_line_break) {
  TreeBuilder tree;
  const Node first = tree.map(
      {{text("name"), text("web")}, {text("ports"), tree.seq({integer(80)})}});
  const Node second = tree.map({{text("name"), text("web")}});
  const Printed printed = print_captured({&first, &second, &first}, ample);
  EXPECT_FALSE(printed.stopped);
  EXPECT_EQ(printed.out,
            "---\nname: web\nports:\n  - 80\n"
            "---\nname: web\n"
            "---\nname: web\nports:\n  - 80\n");
}

// Every match is written out in full before anything is printed, so a later
// match that cannot be (here: beyond the budget) leaves the output empty,
// not holding the earlier ones.
TEST(print_matches, nothing_is_printed_unless_every_match_fits) {
  TreeBuilder tree;
  const Node small = tree.map({{text("name"), text("web")}});  // 14 bytes
  const std::string long_name(100, 'x');
  const Node large = tree.map({{text("name"), text(long_name)}});
  struct Case {
    std::vector<const Node*> documents;
    std::uint64_t budget;
    std::string_view out;
  };
  const Case cases[] = {
      {{&small, &small}, 28, "---\nname: web\n---\nname: web\n"},
      {{&small, &small}, 27, ""},
      {{&small, &large}, 100, ""},
      {{&large, &small}, 100, ""},
      {{&small}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.budget);
    const Printed printed = print_captured(c.documents, c.budget);
    EXPECT_EQ(printed.stopped, c.out.empty());
    EXPECT_EQ(printed.out, c.out);
  }
}

TEST(print_matches, failed_write_is_a_composed_stop) {
  const Node document = text("web");
  // /dev/full refuses every write; an output open for reading only fails
  // with the same error as one that is not open at all, but it is a failed
  // write all the same.
  for (const auto& [path, mode] :
       {std::pair{"/dev/full", "w"}, std::pair{"/dev/null", "r"}}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(
        print_captured({&document, &document}, ample, path, mode).stopped);
  }
}

TEST(output_budget, is_64_mib_and_64_bytes_a_byte_of_input) {
  constexpr std::uint64_t mib = std::uint64_t{1} << 20;
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::uint64_t input;
    std::uint64_t budget;
  };
  constexpr Case cases[] = {
      {0, 64 * mib},
      {1, 64 * mib + 64},
      {300'000'000, 64 * mib + 19'200'000'000u},
      {most / 64, most},  // no wrap past the top
      {most, most},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(output_budget(c.input), c.budget);
  }
}

}  // namespace
