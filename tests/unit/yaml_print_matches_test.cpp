/*
 * Checks what print_matches writes to standard output and how it stops when that output is closed.
 * StdoutPipe swaps descriptor 1 for a pipe, the test prints into it, and take() puts the
 * descriptor back before reading. Nothing reads while printing goes on, so the expected text has
 * to fit in the pipe's buffer.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "base/fatal_stop.h"
#include "unit/writer_tree_builder.h"
#include "yaml/node.h"
#include "yaml/print_matches.h"

namespace {

using qelt::testing::integer;
using qelt::testing::text;
using qelt::testing::TreeBuilder;
using qelt::yaml::Node;
using qelt::yaml::print_matches;

// Points descriptor 1 at a pipe for the life of the object; the test's own
// output is flushed first so none of it lands in the pipe.
class StdoutPipe {
 public:
  explicit StdoutPipe(bool close_reader) {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    if (::pipe(ends_) != 0) ADD_FAILURE() << "pipe failed";
    if (close_reader) {
      ::close(ends_[0]);
      // Marks the end as closed, so the destructor does not close a descriptor number that may
      // since have been reused.
      ends_[0] = -1;
    }
    ::dup2(ends_[1], STDOUT_FILENO);
    ::close(ends_[1]);
  }
  // A copy would restore and close the same descriptors a second time.
  StdoutPipe(const StdoutPipe&) = delete;
  StdoutPipe& operator=(const StdoutPipe&) = delete;
  ~StdoutPipe() {
    restore();
    if (ends_[0] >= 0) ::close(ends_[0]);
  }

  /// Puts standard output back and gives everything written to the pipe.
  std::string take() {
    // Must come before the reading: descriptor 1 is the pipe's last write end here, and read()
    // reports the end of the data only once it is closed.
    restore();
    std::string out;
    char chunk[4096];
    ssize_t got = 0;
    while ((got = ::read(ends_[0], chunk, sizeof chunk)) > 0) {
      out.append(chunk, static_cast<std::size_t>(got));
    }
    return out;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    // Makes a second call do nothing, since both take() and the destructor call this.
    saved_ = -1;
  }

  int ends_[2] = {-1, -1};
  int saved_ = -1;
};

TEST(print_matches, each_document_is_followed_by_one_line_break) {
  TreeBuilder tree;
  const Node first = tree.map(
      {{text("name"), text("web")}, {text("ports"), tree.seq({integer(80)})}});
  const Node second = tree.map({{text("name"), text("web")}});
  // The first document is listed twice and is expected twice, so repeated pointers are not merged.
  const std::vector<const Node*> documents{&first, &second, &first};

  StdoutPipe pipe(false);
  print_matches(documents);
  EXPECT_EQ(pipe.take(),
            "---\nname: web\nports:\n  - 80\n"
            "---\nname: web\n"
            "---\nname: web\nports:\n  - 80\n");
}

TEST(print_matches, closed_output_is_a_composed_stop) {
  const Node document = text("web");
  const std::vector<const Node*> documents{&document, &document};
  // Writing to a pipe without a reader raises SIGPIPE, which would end the test process; ignored,
  // it lets the write fail with an error instead.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  {
    StdoutPipe pipe(true);
    try {
      print_matches(documents);
      ADD_FAILURE() << "no stop";
    } catch (const qelt::base::FatalStop& stop) {
      EXPECT_EQ(stop.kind(), qelt::base::StopKind::composed);
    }
  }
  std::signal(SIGPIPE, previous);
}

}  // namespace
