// The search's workers against one reader of the whole input, where their
// timing could show: results that come back out of order, a failure in a
// piece that ends after later pieces did, workers that cannot start, and
// an input that ends while pieces are still out.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <string_view>
#include <thread>

#include "support/search_differential.h"

namespace {

// Thread starts let through from now on; below zero, all of them.
std::atomic<int> starts_allowed{-1};

}  // namespace

// Every thread of the test binary starts here: a start past the number
// allowed fails as when the system is out of threads.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                              void* (*routine)(void*),
                              void* argument) noexcept {
  using Create =
      int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto create =
      reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
  int allowed = starts_allowed.load();
  while (allowed >= 0) {
    if (allowed == 0) return EAGAIN;
    if (starts_allowed.compare_exchange_weak(allowed, allowed - 1)) break;
  }
  return create(thread, attr, routine, argument);
}

namespace {

using qelt::testing::Delivery;
using qelt::testing::Found;
using qelt::testing::search_file;
using qelt::testing::search_pumped;
using qelt::testing::search_streamed;
using qelt::testing::search_whole;

std::string repeated(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

const std::string web = "---\nmetadata:\n  name: web\na: b\n";
const std::string other = "---\nmetadata:\n  name: db\nspec: [1, 2]\n";

// One document far larger than a piece, which takes its worker many times
// as long as a small piece takes: the pieces after it come back first.
std::string slow_document(std::string_view last_line) {
  return "---\nmetadata:\n  name: web\nmany: [" + repeated("0, ", 40000) +
         "0]\n" + std::string(last_line);
}

void expect_same(const Found& found, const Found& whole) {
  EXPECT_EQ(found.data, whole.data);
  EXPECT_EQ(found.failed, whole.failed);
  EXPECT_TRUE(found.text == whole.text);
  EXPECT_EQ(found.kind, whole.kind);
  EXPECT_EQ(found.line, whole.line);
  EXPECT_EQ(found.column, whole.column);
  EXPECT_EQ(found.refused, whole.refused);
}

struct Case {
  const char* name;
  std::string stream;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"a slow piece, then many that match",
       repeated(other, 100) + slow_document("") + repeated(web + other, 300)},
      {"a slow piece fails, later ones match",
       repeated(web, 100) + slow_document("b: [x]]\n") + repeated(web, 300)},
      {"a slow piece matches, a later one fails",
       repeated(web, 100) + slow_document("") + repeated(web, 200) +
           "---\n]\n" + repeated(web, 100)},
      {"two failures, the later in a quick piece",
       repeated(web, 100) + slow_document("b: {x\n") + repeated(web, 100) +
           "---\na: \xff\n" + repeated(web, 100)},
      // The slow piece raises the allowance of the copies after it.
      {"copies allowed only after a slow piece",
       slow_document("") + "---\nkeep: &x [" + repeated("1, ", 99) +
           "1]\ncopies: [" + repeated("*x, ", 1500) + "*x]\n" +
           repeated(web, 100)},
      {"a failure in the last piece", repeated(web, 400) + "---\n[a, b\n"},
      {"a match in the last piece alone",
       repeated(other, 400) + "---\nmetadata: {name: web}\n"},
  };
  return all;
}

// However the pieces' results come back, the outcome is the stream's: the
// first failure in input order, nothing else; the matches in input order.
TEST(search_workers, results_out_of_order_agree_with_the_whole_stream) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Found whole = search_whole(c.stream, "metadata.name", "web");
    for (const std::size_t threads : {2UL, 3UL, 4UL, 8UL}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      // As a file, the input is all there at once and ends while the
      // pieces are out; through a pipe in one burst, much the same.
      expect_same(search_file(c.stream, "metadata.name", "web", threads, 512),
                  whole);
      Delivery delivery;
      delivery.threads = threads;
      delivery.piece_bytes = 512;
      delivery.most_per_write = std::size_t{1} << 16;
      delivery.pauses = false;
      expect_same(search_streamed(c.stream, "metadata.name", "web", delivery),
                  whole);
    }
  }
}

// Workers that cannot start leave the others, or the calling thread, to
// search: the outcome does not change.
TEST(search_workers, workers_that_cannot_start_change_nothing) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const Found whole = search_whole(c.stream, "metadata.name", "web");
    for (const int workers_started : {0, 1, 2}) {
      SCOPED_TRACE("workers started " + std::to_string(workers_started));
      // The pump's thread starts first, then the workers.
      starts_allowed = 1 + workers_started;
      const Found found = search_file(c.stream, "metadata.name", "web", 4, 512);
      starts_allowed = -1;
      expect_same(found, whole);
    }
  }
}

// A failure ends the search while the producer holds its end open and
// writes nothing more: whoever waits for more input, a worker reading it
// (on two processors) or the pump's thread, keeps nothing from ending.
TEST(search_workers, a_failure_ends_the_search_while_the_producer_is_silent) {
  ::signal(SIGPIPE, SIG_IGN);
  // Enough documents to outrun the workers, then a byte that is not UTF-8
  // in a document that another follows, so that it is searched.
  const std::string bytes = repeated(web, 20000) + "---\nbad: \xff\n" + web;
  for (const std::size_t threads : {2UL, 4UL}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    std::thread writer([fd = fds[1], &bytes] {
      std::string_view left = bytes;
      while (!left.empty()) {
        const ssize_t n = ::write(fd, left.data(), left.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        left.remove_prefix(static_cast<std::size_t>(n));
      }
    });
    const Found found =
        search_pumped(fds[0], "metadata.name", "web", threads, 4096);
    writer.join();
    EXPECT_TRUE(found.failed);
    EXPECT_EQ(found.kind, qelt::base::FailureKind::invalid_utf8);
    EXPECT_TRUE(found.text.empty());
    ::close(fds[1]);
  }
}

}  // namespace
