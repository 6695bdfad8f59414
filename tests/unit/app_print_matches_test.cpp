#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/print_matches.h"
#include "base/fatal_stop.h"
#include "document/node.h"
#include "support/stdout_capture.h"
#include "unit/writer_tree_builder.h"

namespace {

using qelt::app::print_matches;
using qelt::document::Node;
using qelt::testing::integer;
using qelt::testing::StdoutCapture;
using qelt::testing::text;
using qelt::testing::TreeBuilder;

TEST(print_matches, each_document_is_followed_by_one_line_break) {
  TreeBuilder tree;
  const Node first = tree.map(
      {{text("name"), text("web")}, {text("ports"), tree.seq({integer(80)})}});
  const Node second = tree.map({{text("name"), text("web")}});
  const std::vector<const Node*> documents{&first, &second, &first};

  StdoutCapture capture;
  print_matches(documents);
  EXPECT_EQ(capture.finish(),
            "---\nname: web\nports:\n  - 80\n"
            "---\nname: web\n"
            "---\nname: web\nports:\n  - 80\n");
}

TEST(print_matches, failed_write_is_a_composed_stop) {
  const Node document = text("web");
  const std::vector<const Node*> documents{&document, &document};
  StdoutCapture capture("/dev/full");
  try {
    print_matches(documents);
    ADD_FAILURE() << "no stop";
  } catch (const qelt::base::FatalStop& stop) {
    EXPECT_EQ(stop.kind(), qelt::base::StopKind::composed);
  }
}

}  // namespace
