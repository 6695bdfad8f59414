// What a YAML 1.2 core schema reader (js-yaml, the npm yaml package,
// ruamel.yaml) makes of an untagged plain scalar: whether it reads a number,
// of whatever size, where qelt's own readers of 64-bit integers and bounded
// reals may see a text. The document writer quotes a text that it does.
// Pure functions.
#pragma once

#include <string_view>

namespace qelt::writer {

/// Whether the core schema's int or float expressions match text:
/// [-+]?[0-9]+, 0o[0-7]+, 0x[0-9a-fA-F]+,
/// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?,
/// [-+]?\.(inf|Inf|INF) and \.nan|\.NaN|\.NAN.
[[nodiscard]] bool core_schema_reads_as_number(std::string_view text);

}  // namespace qelt::writer
