// What a YAML 1.1 reader (kubectl's, kustomize's, PyYAML's) makes of an
// untagged plain scalar: the implicit types of the YAML 1.1 type repository,
// matched as PyYAML's resolver matches them, with the repository's y and n
// booleans that PyYAML leaves out. The document writer quotes a text that
// would come back as anything but a text. Pure functions.
#pragma once

#include <string_view>

namespace qelt::writer {

enum class Yaml11Type {
  text,
  boolean,
  integer,
  real,
  null,
  timestamp,
  merge,  // "<<"
  value,  // "="
};

/// The type a YAML 1.1 reader gives the plain scalar holding text.
[[nodiscard]] Yaml11Type yaml11_plain_type(std::string_view text);

}  // namespace qelt::writer
