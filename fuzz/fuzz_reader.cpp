// Fuzz target: any bytes into the YAML reader. The read must end without a
// crash, and what it delivers must hold together: marks inside the input,
// texts flagged as views of the input lying inside it, documents and
// collections balanced, mappings ending after whole key-value pairs, nesting
// within the limit. A read with the fast paths off must give the same
// events, marks and failure as the first, and so must a read whose scans go
// byte at a time, not 16 or 8 bytes at once, and two reads that pass over
// the values of some keys, one with the fast paths off, which reads those
// values. A further read stops part-way and must have delivered the same
// events as the first up to there, then nothing more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../tests/support/skipping_formatter.h"
#include "base/wide_scan.h"
#include "reader/reader.h"
#include "tools/event_format.h"

namespace {

using namespace qelt::reader;

// abort(), not assert: the checks must hold in release fuzz builds too.
void check(bool holds) {
  if (!holds) std::abort();
}

class CheckingHandler {
 public:
  CheckingHandler(std::string_view input, std::size_t stop_at)
      : input_(input), stop_at_(stop_at) {}

  bool on_stream_start() {
    check(!started_);
    started_ = true;
    return next_event() && formatter_.on_stream_start();
  }
  bool on_stream_end() {
    check(!in_document_);
    const bool go_on = next_event() && formatter_.on_stream_end();
    ended_ = true;
    return go_on;
  }
  bool on_document_start(const DocumentStart& start) {
    check(!in_document_);
    in_document_ = true;
    for (const auto& directive : start.tag_directives) {
      touch(directive.handle);
      touch(directive.prefix);
    }
    check_mark(start.mark);
    return next_event() && formatter_.on_document_start(start);
  }
  bool on_document_end(const DocumentEnd& end) {
    check(in_document_ && open_.empty() && has_root_);
    in_document_ = false;
    has_root_ = false;
    check_mark(end.mark);
    return next_event() && formatter_.on_document_end(end);
  }
  bool on_scalar(const Scalar& scalar) {
    add_node();
    touch(scalar.text);
    marks_ += scalar.text_in_input ? 'v' : 'o';
    if (scalar.text_in_input) check(lies_in_input(scalar.text));
    touch(scalar.anchor);
    check_tag(scalar.tag);
    check_mark(scalar.mark);
    return next_event() && formatter_.on_scalar(scalar);
  }
  bool on_alias(const Alias& alias) {
    add_node();
    check(!alias.anchor.empty());
    touch(alias.anchor);
    check_mark(alias.mark);
    return next_event() && formatter_.on_alias(alias);
  }
  bool on_sequence_start(const CollectionStart& start) {
    open_collection(start, false);
    return next_event() && formatter_.on_sequence_start(start);
  }
  bool on_sequence_end() {
    close_collection(false);
    return next_event() && formatter_.on_sequence_end();
  }
  bool on_mapping_start(const CollectionStart& start) {
    open_collection(start, true);
    return next_event() && formatter_.on_mapping_start(start);
  }
  bool on_mapping_end() {
    close_collection(true);
    return next_event() && formatter_.on_mapping_end();
  }

  [[nodiscard]] std::size_t events() const { return events_; }
  [[nodiscard]] bool ended() const { return ended_; }
  [[nodiscard]] const std::string& text() const { return formatter_.text(); }
  /// Each event's mark, and whether a scalar's text is a view of the input.
  [[nodiscard]] const std::string& marks() const { return marks_; }

 private:
  struct Open {
    bool mapping;
    std::size_t children;
  };

  // Counts the event and says whether to go on; none may follow a stop.
  bool next_event() {
    check(started_ && !ended_ && !stopped_);
    ++events_;
    if (events_ == stop_at_) stopped_ = true;
    return !stopped_;
  }
  void add_node() {
    check(in_document_);
    if (open_.empty()) {
      check(!has_root_);
      has_root_ = true;
    } else {
      ++open_.back().children;
    }
  }
  void open_collection(const CollectionStart& start, bool mapping) {
    add_node();
    open_.push_back({mapping, 0});
    check(open_.size() <= max_nesting_depth);
    touch(start.anchor);
    check_tag(start.tag);
    check_mark(start.mark);
  }
  void close_collection(bool mapping) {
    check(!open_.empty() && open_.back().mapping == mapping);
    if (mapping) check(open_.back().children % 2 == 0);
    open_.pop_back();
  }
  void check_tag(const Tag& tag) {
    if (tag.form == TagForm::none) return;
    if (tag.form == TagForm::verbatim) check(tag.handle.empty());
    if (tag.form == TagForm::shorthand) check(tag.handle.starts_with('!'));
    touch(tag.handle);
    touch(tag.suffix);
  }
  void check_mark(const Mark& mark) {
    check(mark.line >= 1 && mark.column >= 1 && mark.offset <= input_.size());
    marks_ += std::to_string(mark.offset) + ":" + std::to_string(mark.line) +
              ":" + std::to_string(mark.column) + " ";
  }
  [[nodiscard]] bool lies_in_input(std::string_view text) const {
    if (text.empty()) return true;
    const std::less_equal<const char*> at_most;
    return at_most(input_.data(), text.data()) &&
           at_most(text.data() + text.size(), input_.data() + input_.size());
  }
  // Reads every byte, so that a view into freed or foreign memory shows.
  void touch(std::string_view text) {
    for (const char c : text) checksum_ += static_cast<unsigned char>(c);
  }

  std::string_view input_;
  std::size_t stop_at_;
  qelt::tools::EventFormatter formatter_;
  std::string marks_;
  std::vector<Open> open_;
  std::size_t events_ = 0;
  std::size_t checksum_ = 0;
  bool started_ = false;
  bool ended_ = false;
  bool stopped_ = false;
  bool in_document_ = false;
  bool has_root_ = false;
};

bool same_failure(const std::optional<ReadFailure>& a,
                  const std::optional<ReadFailure>& b) {
  if (!a || !b) return a.has_value() == b.has_value();
  return a->line == b->line && a->column == b->column &&
         a->refusal == b->refusal && a->kind == b->kind &&
         a->stopped_by_handler == b->stopped_by_handler;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckingHandler whole(input, 0);
  const auto failure = read_stream(input, whole);
  check(failure ? !failure->stopped_by_handler : whole.ended());

  CheckingHandler general(input, 0);
  check(same_failure(failure, read_stream(input, general, FastPaths::off)));
  check(whole.text() == general.text() && whole.marks() == general.marks());
  if (qelt::base::wide_scans() == qelt::base::WideScans::on) {
    qelt::base::set_wide_scans(qelt::base::WideScans::off);
    CheckingHandler bytes(input, 0);
    const auto bytes_failure = read_stream(input, bytes);
    qelt::base::set_wide_scans(qelt::base::WideScans::on);
    check(same_failure(failure, bytes_failure));
    check(whole.text() == bytes.text() && whole.marks() == bytes.marks());
  }

  // Values passed over unread must be judged as reading them would.
  qelt::testing::SkippingFormatter skimmed;
  qelt::testing::SkippingFormatter every;
  check(same_failure(read_stream(input, skimmed),
                     read_stream(input, every, FastPaths::off)));
  check(skimmed.text() == every.text());
  // And so must entries passed over whole.
  qelt::testing::SkippingFormatter passed(qelt::tools::Detail::with_places,
                                          "a");
  qelt::testing::SkippingFormatter read(qelt::tools::Detail::with_places, "a");
  check(same_failure(read_stream(input, passed),
                     read_stream(input, read, FastPaths::off)));
  check(passed.text() == read.text());
  if (whole.events() < 2) return 0;

  // Stop at an event picked from the input's first bytes.
  std::size_t pick = size;
  for (std::size_t i = 0; i < size && i < 64; ++i) pick = pick * 31 + data[i];
  const std::size_t stop_at = 1 + pick % whole.events();
  CheckingHandler part(input, stop_at);
  const auto stopped = read_stream(input, part);
  check(stopped && stopped->stopped_by_handler);
  check(part.events() == stop_at);
  check(whole.text().starts_with(part.text()));
  return 0;
}
