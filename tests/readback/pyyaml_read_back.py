#!/usr/bin/python3
"""Reads qelt's written documents back with PyYAML, a YAML 1.1 reader like
kubectl's and kustomize's, and checks that each comes back as the tree it
was written from: every text as the same text, every integer, boolean and
null as that value, every collection with its entries in order. Reads them
twice when PyYAML has libyaml's parser: once with PyYAML's own scanner,
once with libyaml's (the one Go's YAML readers are ported from).

Also checks the writer's YAML 1.1 typing of plain texts against PyYAML's
resolver, which applies the YAML 1.1 type repository's expressions; it
leaves out the booleans y, Y, n and N that the repository and Go's readers
have, so for those four qelt's answer stands.

Usage: pyyaml_read_back.py CASE_WRITER SUITE_DIRECTORY CORPUS_DIRECTORY
runs CASE_WRITER with the two directories and reads its JSON lines. Exits 77
when the yaml module is missing, 1 on any difference.
"""

import json
import math
import subprocess
import sys
from fractions import Fraction

try:
    import yaml
except ImportError:
    print("python3-yaml is missing: skipped")
    sys.exit(77)

TAG = "tag:yaml.org,2002:"
TYPE_TAGS = {
    "text": TAG + "str",
    "boolean": TAG + "bool",
    "integer": TAG + "int",
    "real": TAG + "float",
    "null": TAG + "null",
    "timestamp": TAG + "timestamp",
    "merge": TAG + "merge",
    "value": TAG + "value",
}
# Booleans to YAML 1.1 and to Go's readers, texts to PyYAML.
SHORT_BOOLEANS = {"y", "Y", "n", "N"}
MOST_FAULTS_SHOWN = 20

reals_kept_as_text = set()
constructor = yaml.constructor.SafeConstructor()
resolver = yaml.resolver.Resolver()


def real_value(text):
    """The number a real's YAML 1.2 text stands for (a Fraction, or an
    infinite or NaN float)."""
    lowered = text.lower()
    body = lowered.lstrip("+-")
    if body in ("inf", ".inf"):
        return -math.inf if lowered.startswith("-") else math.inf
    if body in ("nan", ".nan"):
        return math.nan
    return Fraction(text)


def scalar_fault(token, node):
    """Why the scalar node is not what token says, or None."""
    kind = token[0]
    tag = node.tag
    if kind == "text":
        if tag == TAG + "str" and node.value == token[1]:
            return None
    elif kind == "int":
        if tag == TAG + "int" and constructor.construct_yaml_int(node) == token[1]:
            return None
    elif kind == "bool":
        if tag == TAG + "bool" and constructor.construct_yaml_bool(node) == token[1]:
            return None
    elif kind == "null":
        if tag == TAG + "null":
            return None
    elif kind == "real":
        # Written as it was read: YAML 1.1 reads the same number, or, for the
        # YAML 1.2 forms it lacks (1e3, inf), the text as it stands.
        value = real_value(token[1])
        if tag == TAG + "float":
            read = constructor.construct_yaml_float(node)
            if math.isnan(read) and isinstance(value, float) and math.isnan(value):
                return None
            if read == float(value):
                return None
        elif tag == TAG + "int":
            if constructor.construct_yaml_int(node) == value:
                return None
        elif tag == TAG + "str" and node.value == token[1]:
            reals_kept_as_text.add(token[1])
            return None
    return "expected %r, read %s %r" % (token, tag, node.value)


def tree_fault(root, tokens):
    """Why the composed tree is not the token list, or None."""
    stack = [root]
    for index, token in enumerate(tokens):
        if not stack:
            return "ends before token %d" % index
        node = stack.pop()
        if token[0] == "seq":
            if not isinstance(node, yaml.SequenceNode) or len(node.value) != token[1]:
                return "token %d: expected %r, read %r" % (index, token, node)
            stack.extend(reversed(node.value))
        elif token[0] == "map":
            if not isinstance(node, yaml.MappingNode) or len(node.value) != token[1]:
                return "token %d: expected %r, read %r" % (index, token, node)
            for key, value in reversed(node.value):
                stack.append(value)
                stack.append(key)
        elif not isinstance(node, yaml.ScalarNode):
            return "token %d: expected %r, read a collection" % (index, token)
        else:
            fault = scalar_fault(token, node)
            if fault:
                return "token %d: %s" % (index, fault)
    if stack:
        return "more nodes than tokens"
    return None


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    written = subprocess.run(sys.argv[1:], stdout=subprocess.PIPE, check=True).stdout
    loaders = [("PyYAML", yaml.SafeLoader)]
    if getattr(yaml, "__with_libyaml__", False):
        loaders.append(("libyaml", yaml.CSafeLoader))

    faults = []
    documents = texts = 0
    # Lines end at line feeds only: U+2028 and the like stand in the texts.
    for line in written.split(b"\n"):
        if not line:
            continue
        record = json.loads(line.decode("utf-8"))
        if "type_of" in record:
            texts += 1
            text = record["type_of"]
            tag = resolver.resolve(yaml.ScalarNode, text, (True, False))
            ours = TYPE_TAGS[record["type"]]
            if tag != ours and not (text in SHORT_BOOLEANS and record["type"] == "boolean"):
                faults.append("the plain text %r: qelt types it %s, PyYAML %s" % (text, ours, tag))
            continue
        documents += 1
        for name, loader in loaders:
            try:
                root = yaml.compose(record["yaml"], Loader=loader)
                fault = tree_fault(root, record["tree"])
            except yaml.YAMLError as error:
                fault = "does not load: %s" % error
            if fault:
                faults.append("%s, read by %s: %s\n%s" % (record["case"], name, fault, record["yaml"][:2000]))

    for fault in faults[:MOST_FAULTS_SHOWN]:
        print(fault + "\n")
    if len(faults) > MOST_FAULTS_SHOWN:
        print("... and %d more" % (len(faults) - MOST_FAULTS_SHOWN))
    print("%d documents read back by %s; %d plain texts typed; %d faults"
          % (documents, " and ".join(name for name, _ in loaders), texts, len(faults)))
    print("reals that YAML 1.1 reads as their text: %s" % " ".join(sorted(reals_kept_as_text)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
