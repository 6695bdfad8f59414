/*
 * Builds the help screen as lists of ready-to-write strings and sends them to standard output. The
 * building functions take the colour choice as a parameter and write nothing; the printing forms
 * read the colour switch, build the whole list and only then hand it to print_all. Within a block,
 * a Renderer styles the texts and concat joins them into prints. Line ends are part of the prints,
 * so several prints may share one line on screen, and the blank lines between blocks depend on the
 * order of the blocks. The failure screen reuses the header, the usage block and print_all.
 */
#include "screens/help.h"

#include <array>
#include <iterator>

#include "base/standard_output.h"
#include "screens/pieces.h"
#include "style/color_switch.h"

namespace qelt::screens {
namespace {

using style::Color;
using style::StyledText;

constexpr Color frame_color = Color::rgb(30, 85, 125);
constexpr Color title_sign_color = Color::rgb(255, 175, 35);
constexpr Color title_name_color = Color::rgb(255, 220, 190);
constexpr Color item_label_color = Color::rgb(23, 141, 84);
constexpr Color item_value_color = Color::rgb(149, 197, 157);
constexpr Color author_label_color = Color::rgb(237, 214, 140);
// Also colours the author's value in the header, so a change here shows there as well as in the
// Usage and Examples headings.
constexpr Color heading_color = Color::rgb(238, 194, 55);
constexpr Color explanation_color = Color::rgb(190, 162, 216);
constexpr Color command_color = Color::rgb(255, 255, 255);
constexpr Color argument_color = Color::rgb(90, 205, 255);
constexpr Color sign_color = Color::rgb(255, 151, 75);
constexpr Color comment_color = Color::rgb(105, 103, 149);
constexpr Color file_color = Color::rgb(66, 135, 99);

constexpr std::size_t separator_length = 83;
// A string rather than a char, since U+2015 takes three bytes in UTF-8: 83 of them make a line of
// 249 bytes.
constexpr std::string_view separator_character = "\u2015";
// The header's items line up when the four values take this many bytes.
constexpr std::size_t header_value_room = 40;

// The text brings its own line ends. It opens with one, so the space description_prints puts in
// front stands alone on its line; it closes with one, and the one added there leaves a blank line
// before the usage heading.
constexpr std::string_view description =
    "\n"
    " Qelt is a small program  written in `c++` wich purpose is to extract "
    "from a list\n"
    " of yaml documents, documents matching a specified condition. Qelt goal "
    "is to find \n"
    " specific Kubernetes Resource from the kustomize output.\n"
    " Qelt stands for Dorvantel.\n";

// Carries one colour choice through a whole block, so that its pieces cannot disagree on it.
class Renderer {
 public:
  explicit Renderer(bool color_on) : color_on_(color_on) {}

  // Copies the text before styling it, so a temporary such as the result of concat may be passed.
  [[nodiscard]] std::string colored(std::string_view text, Color color) const {
    return StyledText(std::string(text)).fg(color).rendered(color_on_);
  }
  [[nodiscard]] std::string bold_colored(std::string_view text,
                                         Color color) const {
    return StyledText(std::string(text)).fg(color).bold().rendered(color_on_);
  }
  /// A bold wrapper with no colour around already rendered pieces.
  [[nodiscard]] std::string bold(std::string_view rendered) const {
    return style::bold(rendered).rendered(color_on_);
  }

 private:
  bool color_on_;
};

// Only views its text, which must outlive it; the examples use string literals.
struct Word {
  std::string_view text;
  Color color;
};

std::string join_words(const Renderer& renderer,
                       const std::vector<Word>& words) {
  std::string joined;
  for (const Word& word : words) {
    // Compares addresses, not texts, so a word equal to the first one still gets its space. With
    // no words the body never runs, and front() is not called on an empty vector.
    if (&word != &words.front()) joined += ' ';
    joined += renderer.colored(word.text, word.color);
  }
  return joined;
}

// A command line cut after its pipe: first_half ends with the "|" word, second_half holds the qelt
// call that reads from it.
struct Example {
  std::string_view comment;
  std::vector<Word> first_half;
  std::vector<Word> second_half;
};

void add_example(Prints& prints, const Renderer& renderer,
                 const Example& example) {
  prints.push_back(
      concat({"    ", renderer.colored(example.comment, comment_color), "\n"}));
  // This print has no line end: the next one starts with the space that separates the halves and
  // finishes the line. Each half gets its own bold wrapper.
  prints.push_back(concat(
      {"    ", renderer.bold(join_words(renderer, example.first_half))}));
  prints.push_back(concat(
      {" ", renderer.bold(join_words(renderer, example.second_half)), "\n"}));
  prints.emplace_back("\n");
}

// Takes the block by value and moves its strings out, so a freshly built block is joined without
// copying its texts.
void append(Prints& prints, Prints block) {
  prints.insert(prints.end(), std::make_move_iterator(block.begin()),
                std::make_move_iterator(block.end()));
}

std::string lower_case(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    // Changes ASCII letters only, whatever the locale; other bytes stay as they are. 'Q' is 81,
    // and 81 - 65 + 97 gives 113, 'q'.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

}  // namespace

// The colon takes the label's colour, while the space before the value stays unstyled.
std::string header_item(std::string_view label, std::string_view value,
                        Color label_color, Color value_color, bool color_on) {
  const Renderer renderer(color_on);
  return concat({renderer.colored(concat({label, " :"}), label_color), " ",
                 renderer.colored(value, value_color)});
}

Prints header_prints(std::string_view name, std::string_view version,
                     std::string_view licence, std::string_view author,
                     bool color_on) {
  const Renderer renderer(color_on);
  std::string separator_text;
  for (std::size_t i = 0; i < separator_length; ++i) {
    separator_text += separator_character;
  }
  // Rendered once, printed above and below the title.
  const std::string separator =
      concat({renderer.colored(separator_text, frame_color), "\n"});
  const std::string sign = renderer.colored(" :: ", title_sign_color);
  const std::string title =
      concat({sign, renderer.colored(name, title_name_color), sign});
  // Counts the plain values, before styling adds bytes that take no room on screen. Values of 4,
  // 5, 3 and 9 bytes use 21 and leave 19 spaces. The comparison must come before the subtraction,
  // which is unsigned and would wrap to a huge length.
  const std::size_t used =
      name.size() + version.size() + licence.size() + author.size();
  // Values longer than the room get no run of spaces at all.
  const std::size_t padding =
      used < header_value_room ? header_value_room - used : 0;
  const std::string version_item = header_item(
      "version", version, item_label_color, item_value_color, color_on);
  const std::string licence_item = header_item(
      "license", licence, item_label_color, item_value_color, color_on);
  const std::string author_item = header_item(
      "author", author, author_label_color, heading_color, color_on);
  // The title, both middle items, the padding and the author share one line, which only the
  // author's print ends. The padding keeps its place in the list even when it is empty.
  return {
      separator,
      concat({" ", renderer.bold_colored(title, frame_color), " "}),
      renderer.bold(version_item),
      std::string(padding, ' '),
      concat({renderer.bold(licence_item), "   "}),
      concat({renderer.bold(author_item), "\n"}),
      separator,
  };
}

Prints description_prints(bool color_on) {
  const Renderer renderer(color_on);
  return {
      concat({" ", renderer.colored(description, explanation_color), "\n"})};
}

// Ends right after its last text line: examples_prints opens with a blank line and failure_prints
// adds its own, so one more here would double it.
Prints usage_prints(bool color_on) {
  const Renderer renderer(color_on);
  const std::string usage_line =
      concat({renderer.colored(lower_case(program_name), command_color), " ",
              renderer.colored("SEARCH", argument_color), " ",
              renderer.colored("[", sign_color),
              renderer.colored("DEF", argument_color),
              renderer.colored("]", sign_color)});
  // Holds the renderer by reference, so it must not outlive this call.
  const auto explained = [&renderer](std::string_view text) {
    return renderer.colored(text, explanation_color);
  };
  return {
      concat({" ", renderer.bold_colored("Usage", heading_color), " :\n"}),
      "\n",
      concat({" ", renderer.bold(usage_line), "\n"}),
      "\n",
      concat({"     ", explained("you MUST use pipe with qelt command"), "\n"}),
      "\n",
      concat({"     ", renderer.bold_colored("SEARCH", argument_color), " : "}),
      concat(
          {explained("value of matching yaml node (kubernetes resource name)"),
           "\n"}),
      "\n",
      concat({"        ", renderer.bold_colored("DEF", argument_color), " : "}),
      concat({explained("the yaml node to look for"), "\n"}),
      concat({"              ",
              explained("(default : 'metadata.name', dot is the separator for "
                        "embed nodes)"),
              "\n"}),
  };
}

Prints examples_prints(bool color_on) {
  const Renderer renderer(color_on);
  Prints prints{
      "\n",
      concat({" ", renderer.bold_colored("Examples", heading_color), " :\n"}),
      "\n",
  };
  // The size must follow the number of entries: a larger one would leave empty examples that still
  // get printed.
  const std::array<Example, 3> examples{{
      {"# display content of the kubernetes resource 'myResourceName'",
       {{"cat", command_color},
        {"'./kubresources.yaml'", argument_color},
        {"|", sign_color}},
       {{"qelt", command_color}, {"'myResourceName'", argument_color}}},
      {"# write content of the kubernetes resource 'pv-dump' into a file",
       {{"kustomize", command_color},
        {"build", argument_color},
        {"'./config/volumes/local'", argument_color},
        {"|", sign_color}},
       {{"qelt", command_color},
        {"'pv-dump'", argument_color},
        {">", sign_color},
        {"./tmp.yaml", file_color}}},
      {"# retriew kubernetes pv resources matching 2Gi disk capacity",
       {{"kustomize", command_color},
        {"build", argument_color},
        {"'./config/volumes/dev'", argument_color},
        {"|", sign_color}},
       {{"qelt", command_color},
        {"'2Gi'", argument_color},
        {"'spec.capacity.storage'", argument_color}}},
  }};
  for (const Example& example : examples) {
    add_example(prints, renderer, example);
  }
  return prints;
}

// The order matters for spacing, as the description closes with the blank line that the usage
// block does not open with.
Prints help_prints(bool color_on) {
  Prints prints = header_prints(program_name, program_version, program_licence,
                                program_author, color_on);
  append(prints, description_prints(color_on));
  append(prints, usage_prints(color_on));
  append(prints, examples_prints(color_on));
  return prints;
}

void print_all(const Prints& prints) {
  for (const std::string& print : prints) base::print_or_stop(print);
}

void print_header(std::string_view name, std::string_view version,
                  std::string_view licence, std::string_view author) {
  print_all(header_prints(name, version, licence, author,
                          style::color_switch().is_on()));
}

void print_usage() {
  print_all(usage_prints(style::color_switch().is_on()));
}

void print_examples() {
  print_all(examples_prints(style::color_switch().is_on()));
}

void print_help() {
  print_all(help_prints(style::color_switch().is_on()));
}

}  // namespace qelt::screens
