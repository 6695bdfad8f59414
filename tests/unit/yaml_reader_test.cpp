// The reader against small inputs: each case puts the YAML beside the events
// it must give, written as the yaml-test-suite writes them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "yaml/reader.h"

namespace qelt::yaml {
namespace {

// Records events in the yaml-test-suite's notation, one per line.
class EventRecorder {
 public:
  // The recorder has no base class: read_stream is given the object itself and finds these methods
  // by name. Each one builds a single line and passes on the true from put(), so the recorder
  // reports success for every event.
  bool on_stream_start() { return put("+STR"); }
  bool on_stream_end() { return put("-STR"); }
  bool on_document_start(const DocumentStart& start) {
    return put(start.explicit_start ? "+DOC ---" : "+DOC");
  }
  bool on_document_end(const DocumentEnd& end) {
    return put(end.explicit_end ? "-DOC ..." : "-DOC");
  }
  bool on_scalar(const Scalar& scalar) {
    // Properties carry their own leading space, so absent ones leave no gap. A plain x with anchor
    // a and the tag !!str becomes "=VAL &a <!!str> :x".
    std::string line = "=VAL" + properties(scalar.anchor, scalar.tag) + " ";
    line += style_mark(scalar.style);
    line += escaped(scalar.text);
    return put(line);
  }
  bool on_alias(const Alias& alias) {
    return put("=ALI *" + std::string(alias.anchor));
  }
  bool on_sequence_start(const CollectionStart& start) {
    return put(std::string(start.flow ? "+SEQ []" : "+SEQ") +
               properties(start.anchor, start.tag));
  }
  bool on_sequence_end() { return put("-SEQ"); }
  bool on_mapping_start(const CollectionStart& start) {
    return put(std::string(start.flow ? "+MAP {}" : "+MAP") +
               properties(start.anchor, start.tag));
  }
  bool on_mapping_end() { return put("-MAP"); }

  [[nodiscard]] const std::string& events() const { return events_; }

 private:
  bool put(std::string_view line) {
    events_.append(line);
    events_.push_back('\n');
    return true;
  }
  // Writes a shorthand tag as handle plus suffix, just as the reader delivered them, without
  // resolving the handle or decoding the suffix. Expected events therefore need "<!!str>" and not
  // the full tag.
  static std::string properties(std::string_view anchor, const Tag& tag) {
    std::string text;
    if (!anchor.empty()) text += " &" + std::string(anchor);
    if (tag.form == TagForm::verbatim) {
      text += " <" + std::string(tag.suffix) + ">";
    } else if (tag.form == TagForm::shorthand) {
      text += " <" + std::string(tag.handle) + std::string(tag.suffix) + ">";
    }
    return text;
  }
  static char style_mark(ScalarStyle style) {
    switch (style) {
      case ScalarStyle::plain:
        return ':';
      case ScalarStyle::single_quoted:
        return '\'';
      case ScalarStyle::double_quoted:
        return '"';
      case ScalarStyle::literal:
        return '|';
      case ScalarStyle::folded:
        return '>';
    }
    // Reached only by a value outside the five styles; the odd mark would then show up in the
    // comparison.
    return '?';
  }
  // Line breaks in a scalar must be escaped because each event takes one line, and the backslash
  // itself is doubled so that a real line break and the two characters \n stay distinct.
  static std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
      switch (c) {
        case '\\':
          out += "\\\\";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\t':
          out += "\\t";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\b':
          out += "\\b";
          break;
        default:
          out.push_back(c);
      }
    }
    return out;
  }

  std::string events_;
};

struct Case {
  std::string_view yaml;
  std::string_view events;
};

void expect_events(const Case& c) {
  SCOPED_TRACE(c.yaml);
  EventRecorder recorder;
  const auto failure = read_stream(c.yaml, recorder);
  // A failed assertion leaves only this function, so the partial events are not compared and the
  // caller goes on to its next case. The message is read only when the assertion fails, which is
  // when the optional holds a value.
  ASSERT_FALSE(failure.has_value()) << failure->message;
  EXPECT_EQ(recorder.events(), c.events);
}

TEST(read_stream, empty_streams) {
  // Blank lines and spaces alone start no document, so only the two stream events remain.
  constexpr Case cases[] = {
      {"", "+STR\n-STR\n"},
      {"\n\n  \n", "+STR\n-STR\n"},
  };
  for (const Case& c : cases) expect_events(c);
}

}  // namespace
}  // namespace qelt::yaml
