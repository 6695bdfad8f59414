// What Go's YAML readers (go-yaml v2, kubectl's; go-yaml v3, kustomize's)
// make of an untagged plain scalar: whether it comes back as that text. The
// document writer quotes a text that would not. Pure functions.
#pragma once

#include <string_view>

namespace qelt::writer {

/// Whether both go-yaml v2 and v3 read the plain scalar holding text as a
/// string equal to text (v3 also types "<<" as a merge key: not a text).
[[nodiscard]] bool go_yaml_reads_as_text(std::string_view text);

}  // namespace qelt::writer
