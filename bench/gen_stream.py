#!/usr/bin/env python3
"""Writes a kustomize-like stream of YAML documents for the benchmarks.

Documents are Services, Deployments and ConfigMaps as `kustomize build` prints
them (two-space indent, sequences flush with their key). Every document has a
distinct metadata.name; exactly one, near the end, is named TARGET (default
"bench-target"), so a search for it matches once.

With --json-list, the same number of resources goes into one document on one
line instead, a List as `kubectl get -o json` prints it without indentation;
its own metadata has no name, so a search of metadata.name reads it all and
finds nothing.

With --shared-share F, a share F of the documents (drawn at random) are in
the namespace "bench-shared", so that `qelt bench-shared metadata.namespace`
matches about that share of them.
"""
import argparse
import json
import random
import sys

SERVICE = """apiVersion: v1
kind: Service
metadata:
  labels:
    app: {app}
    tier: {tier}
  name: {name}
  namespace: {ns}
spec:
  ports:
  - name: http
    port: {port}
    protocol: TCP
    targetPort: {target}
  selector:
    app: {app}
  type: ClusterIP
"""

DEPLOYMENT = """apiVersion: apps/v1
kind: Deployment
metadata:
  annotations:
    deployment.kubernetes.io/revision: "{rev}"
    kubectl.kubernetes.io/description: 'serves {app} for {tier}'
  labels:
    app: {app}
    tier: {tier}
  name: {name}
  namespace: {ns}
spec:
  replicas: {replicas}
  selector:
    matchLabels:
      app: {app}
  strategy:
    rollingUpdate:
      maxSurge: 25%
      maxUnavailable: 0
    type: RollingUpdate
  template:
    metadata:
      labels:
        app: {app}
        tier: {tier}
    spec:
      containers:
      - args:
        - --port={target}
        - --log-level=info
        env:
        - name: APP_NAME
          value: {app}
        - name: TIMEOUT_SECONDS
          value: "{timeout}"
        - name: FEATURE_FLAGS
          value: "alpha,beta"
        image: registry.example.com/{app}:1.{rev}.{port}
        imagePullPolicy: IfNotPresent
        livenessProbe:
          httpGet:
            path: /healthz
            port: {target}
          initialDelaySeconds: 10
          periodSeconds: 5
        name: {app}
        ports:
        - containerPort: {target}
          name: http
          protocol: TCP
        resources:
          limits:
            cpu: 500m
            memory: 256Mi
          requests:
            cpu: 100m
            memory: 128Mi
      restartPolicy: Always
      terminationGracePeriodSeconds: 30
"""

CONFIGMAP = """apiVersion: v1
data:
  LOG_LEVEL: info
  MAX_CONNECTIONS: "{port}"
  config.yaml: |
    server:
      name: {name}
      listen: 0.0.0.0:{target}
    # generated for {app}
    retries: 3
  motd: Welcome to {app}, tier {tier}.
kind: ConfigMap
metadata:
  labels:
    app: {app}
  name: {name}
  namespace: {ns}
"""

TEMPLATES = [SERVICE, DEPLOYMENT, CONFIGMAP]
TIERS = ["frontend", "backend", "cache", "batch", "edge"]
NAMESPACES = ["default", "prod", "staging", "tools"]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--size-mb", type=float, required=True,
                        help="approximate size of the stream in MB (10^6 bytes)")
    parser.add_argument("--out", required=True, help="file to write")
    parser.add_argument("--target", default="bench-target",
                        help="metadata.name of the one matching document")
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--json-list", action="store_true",
                        help="one List document on one line, as JSON")
    parser.add_argument("--shared-share", type=float, default=0.0,
                        help="share of documents in namespace bench-shared")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    size = int(args.size_mb * 1_000_000)
    if args.json_list:
        return write_json_list(args, rng, size)
    written = 0
    index = 0
    placed = False
    # Its own generator: the stream is the same as without it when 0.
    shared = random.Random(args.seed + 1)
    # Written as it goes: a stream of gigabytes never sits in memory.
    with open(args.out, "w", encoding="utf-8", newline="\n") as out:
        while written < size:
            template = TEMPLATES[index % len(TEMPLATES)]
            app = "app-%06d" % index
            name = app
            # The one match sits a few documents before the end.
            if not placed and written > size * 0.98:
                name = args.target
                placed = True
            ns = NAMESPACES[index % len(NAMESPACES)]
            if args.shared_share > 0 and shared.random() < args.shared_share:
                ns = "bench-shared"
            text = template.format(
                app=app, name=name, tier=TIERS[index % len(TIERS)],
                ns=ns,
                port=rng.randrange(1024, 65535),
                target=rng.randrange(1024, 9999),
                rev=rng.randrange(1, 99), replicas=rng.randrange(1, 9),
                timeout=rng.randrange(1, 120))
            if index > 0:
                text = "---\n" + text
            out.write(text)
            written += len(text)
            index += 1
        if not placed:
            out.write("---\n" + CONFIGMAP.format(
                app="app-last", name=args.target, tier="edge", ns="default",
                port=80, target=8080))
    return 0


def write_json_list(args, rng, size) -> int:
    items = []
    written = 0
    index = 0
    while written < size:
        app = "app-%06d" % index
        item = {
            "apiVersion": "v1",
            "kind": "ConfigMap",
            "metadata": {
                "labels": {"app": app, "tier": TIERS[index % len(TIERS)]},
                "name": app,
                "namespace": NAMESPACES[index % len(NAMESPACES)],
            },
            "data": {
                "port": str(rng.randrange(1024, 65535)),
                "motd": "Welcome to %s, tier %s." % (app, TIERS[index % 5]),
                "retries": rng.randrange(1, 9),
                "enabled": index % 2 == 0,
            },
        }
        text = json.dumps(item, separators=(",", ":"))
        items.append(text)
        written += len(text) + 1
        index += 1
    with open(args.out, "w", encoding="utf-8", newline="\n") as out:
        out.write('{"apiVersion":"v1","items":[' + ",".join(items) +
                  '],"kind":"List","metadata":{"resourceVersion":""}}\n')
    return 0


if __name__ == "__main__":
    sys.exit(main())
