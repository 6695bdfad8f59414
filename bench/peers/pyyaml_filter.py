#!/usr/bin/env python3
"""Benchmark peer: the same job as qelt done with PyYAML's C loader and dumper.

Reads standard input as a stream of documents, keeps those whose node at the
dot path (default metadata.name) is a text equal to VALUE, and dumps them in
block style.
"""
import sys

import yaml


def node_at(document, path):
    node = document
    for key in path.split("."):
        if not isinstance(node, dict) or key not in node:
            return None
        node = node[key]
    return node


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: pyyaml_filter.py VALUE [PATH]")
    value = sys.argv[1]
    path = sys.argv[2] if len(sys.argv) == 3 else "metadata.name"
    found = 0
    for document in yaml.load_all(sys.stdin.buffer, Loader=yaml.CSafeLoader):
        node = node_at(document, path)
        if isinstance(node, str) and node == value:
            sys.stdout.write(
                yaml.dump(document, Dumper=yaml.CSafeDumper,
                          explicit_start=True, default_flow_style=False,
                          sort_keys=False))
            found += 1
    sys.exit(0 if found else 1)


if __name__ == "__main__":
    main()
