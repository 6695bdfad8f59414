#!/usr/bin/python3
"""Writes a Kubernetes List as one line of JSON for the benchmarks.

The items are the Services, Deployments and ConfigMaps of gen_stream.py, as
`kubectl get -o json` would wrap them, minified onto one line (or indented
with --indent). JSON is YAML 1.2, and a line this long is where the flow
readers' look-ahead for implicit keys shows its cost.
"""
import argparse
import json
import os
import random
import sys

import yaml  # python3-yaml

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_stream  # noqa: E402


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--size-mb", type=float, required=True,
                        help="approximate size of the text in MB (10^6 bytes)")
    parser.add_argument("--out", required=True, help="file to write")
    parser.add_argument("--indent", type=int, default=None,
                        help="indent the JSON by this many spaces per level")
    parser.add_argument("--seed", type=int, default=7)
    args = parser.parse_args()

    rng = random.Random(args.seed)
    size = int(args.size_mb * 1_000_000)
    loader = getattr(yaml, "CSafeLoader", yaml.SafeLoader)
    items = []
    written = 0
    index = 0
    while written < size:
        template = gen_stream.TEMPLATES[index % len(gen_stream.TEMPLATES)]
        app = "app-%06d" % index
        text = template.format(
            app=app, name=app, tier=gen_stream.TIERS[index % 5],
            ns=gen_stream.NAMESPACES[index % 4],
            port=rng.randrange(1024, 65535), target=rng.randrange(1024, 9999),
            rev=rng.randrange(1, 99), replicas=rng.randrange(1, 9),
            timeout=rng.randrange(1, 120))
        item = yaml.load(text, Loader=loader)
        items.append(item)
        written += len(json.dumps(item, separators=(",", ":")))
        index += 1
    document = {"apiVersion": "v1", "kind": "List", "items": items,
                "metadata": {"name": "bench-list"}}
    separators = (",", ":") if args.indent is None else (",", ": ")
    with open(args.out, "w", encoding="utf-8", newline="\n") as out:
        json.dump(document, out, indent=args.indent, separators=separators)
        out.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
