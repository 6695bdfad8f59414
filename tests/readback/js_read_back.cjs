#!/usr/bin/env node
// Reads qelt's written documents back with two YAML 1.2 readers of
// JavaScript, js-yaml (its default schema) and the npm yaml package (its
// default YAML 1.2 core schema), and checks that each comes back as the tree
// it was written from: every text as the same text, every integer, boolean
// and null as that value, every collection with its entries in order. A
// real comes back as its number, or as its text where YAML 1.2 has no such
// number (inf, NaN).
//
// js-yaml builds its mappings here as lists of pairs (its default builds
// objects, whose keys are strings only and whose order puts integer-like
// keys first; a Map would take the null and the bad value, both written ~,
// or the integer 1 and the real 1.0, for one key); the scalars are still
// typed by its default schema. The yaml package is read as its document
// tree, which keeps keys as nodes, and asked not to refuse equal keys.
//
// Usage: node js_read_back.cjs MODULES_DIRECTORY CASE_WRITER SUITE CORPUS
// runs CASE_WRITER with the two directories and reads its JSON lines; the
// readers are required from MODULES_DIRECTORY/node_modules. Exits 1 on any
// difference.
'use strict';

const childProcess = require('child_process');
const path = require('path');

const MOST_FAULTS_SHOWN = 20;

function usage() {
  console.log('usage: node js_read_back.cjs MODULES_DIRECTORY CASE_WRITER SUITE CORPUS');
  return 2;
}

// The number a real's YAML 1.2 text stands for.
function realValue(text) {
  const body = text.replace(/^[-+]/, '').toLowerCase();
  const negative = text.startsWith('-');
  if (body === 'inf' || body === '.inf') return negative ? -Infinity : Infinity;
  if (body === 'nan' || body === '.nan') return NaN;
  return Number(text);
}

// The readers' trees in one form: {seq: [...]}, {map: [[key, value]...]}, or
// {scalar: value}.
class Pairs {
  constructor() {
    this.pairs = [];
  }
}

function pairsTag(jsYaml) {
  return jsYaml.defineMappingTag('tag:yaml.org,2002:map', {
    create: () => new Pairs(),
    addPair: (carrier, key, value) => {
      carrier.pairs.push([key, value]);
      return '';
    },
    has: () => false,
    keys: (result) => result.pairs.map(([key]) => key),
    get: (result, key) => result.pairs.find(([k]) => k === key)?.[1],
    identify: () => false,
  });
}

function fromJsYaml(value) {
  if (Array.isArray(value)) return {seq: value.map(fromJsYaml)};
  if (value instanceof Pairs) {
    return {map: value.pairs.map(([k, v]) => [fromJsYaml(k), fromJsYaml(v)])};
  }
  if (value !== null && typeof value === 'object') {
    return {other: Object.prototype.toString.call(value)};
  }
  return {scalar: value};
}

function fromYamlPackage(yaml, node) {
  if (node === null || node === undefined) return {scalar: null};
  if (yaml.isSeq(node)) return {seq: node.items.map((n) => fromYamlPackage(yaml, n))};
  if (yaml.isMap(node)) {
    return {
      map: node.items.map((pair) => [fromYamlPackage(yaml, pair.key),
                                     fromYamlPackage(yaml, pair.value)]),
    };
  }
  if (yaml.isScalar(node)) return {scalar: node.value};
  return {other: String(node)};
}

const realsKeptAsText = new Set();

function scalarFault(token, read) {
  if (!('scalar' in read)) return `expected ${JSON.stringify(token)}, read a collection`;
  const value = read.scalar;
  const [kind, expected] = token;
  if (kind === 'text' && value === expected) return null;
  if (kind === 'int' && (typeof value === 'number' || typeof value === 'bigint') &&
      Number(value) === expected) {
    return null;
  }
  if (kind === 'bool' && value === expected) return null;
  if (kind === 'null' && value === null) return null;
  if (kind === 'real') {
    const number = realValue(expected);
    if (typeof value === 'number' &&
        (value === number || (Number.isNaN(value) && Number.isNaN(number)))) {
      return null;
    }
    if (value === expected) {
      realsKeptAsText.add(expected);
      return null;
    }
  }
  return `expected ${JSON.stringify(token)}, read ${typeof value} ${String(value)}`;
}

// Why the reader's tree is not the token list, or null.
function treeFault(root, tokens) {
  const stack = [root];
  for (let index = 0; index < tokens.length; ++index) {
    const token = tokens[index];
    if (stack.length === 0) return `ends before token ${index}`;
    const node = stack.pop();
    if (token[0] === 'seq') {
      if (!node.seq || node.seq.length !== token[1]) {
        return `token ${index}: expected ${JSON.stringify(token)}, read ${JSON.stringify(node).slice(0, 200)}`;
      }
      for (let i = node.seq.length - 1; i >= 0; --i) stack.push(node.seq[i]);
    } else if (token[0] === 'map') {
      if (!node.map || node.map.length !== token[1]) {
        return `token ${index}: expected ${JSON.stringify(token)}, read ${JSON.stringify(node).slice(0, 200)}`;
      }
      for (let i = node.map.length - 1; i >= 0; --i) {
        stack.push(node.map[i][1]);
        stack.push(node.map[i][0]);
      }
    } else {
      const fault = scalarFault(token, node);
      if (fault) return `token ${index}: ${fault}`;
    }
  }
  return stack.length === 0 ? null : 'more nodes than tokens';
}

function main(argv) {
  if (argv.length !== 4) return usage();
  const modules = path.resolve(argv[0], 'node_modules');
  const jsYaml = require(path.join(modules, 'js-yaml'));
  const yaml = require(path.join(modules, 'yaml'));
  const jsYamlOptions = {schema: jsYaml.CORE_SCHEMA.withTags(pairsTag(jsYaml))};
  const readers = [
    ['js-yaml', (text) => fromJsYaml(jsYaml.load(text, jsYamlOptions))],
    ['yaml', (text) => {
      const document = yaml.parseDocument(text, {uniqueKeys: false});
      if (document.errors.length > 0) throw document.errors[0];
      return fromYamlPackage(yaml, document.contents);
    }],
  ];

  const written = childProcess.execFileSync(argv[1], argv.slice(2), {
    maxBuffer: 1 << 30,
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  const faults = [];
  let documents = 0;
  // Lines end at line feeds only: U+2028 and the like stand in the texts.
  for (const line of written.toString('utf8').split('\n')) {
    if (!line) continue;
    const record = JSON.parse(line);
    if (!('yaml' in record)) continue;
    ++documents;
    for (const [name, read] of readers) {
      let fault;
      try {
        fault = treeFault(read(record.yaml), record.tree);
      } catch (error) {
        fault = `does not load: ${error.message.split('\n')[0]}`;
      }
      if (fault) faults.push(`${record.case}, read by ${name}: ${fault}\n${record.yaml.slice(0, 2000)}`);
    }
  }
  for (const fault of faults.slice(0, MOST_FAULTS_SHOWN)) console.log(fault + '\n');
  if (faults.length > MOST_FAULTS_SHOWN) {
    console.log(`... and ${faults.length - MOST_FAULTS_SHOWN} more`);
  }
  const version = (name) => require(path.join(modules, name, 'package.json')).version;
  console.log(`${documents} documents read back by js-yaml ${version('js-yaml')} and ` +
              `yaml ${version('yaml')}; ${faults.length} faults`);
  console.log(`reals that YAML 1.2 reads as their text: ${Array.from(realsKeptAsText).sort().join(' ')}`);
  return faults.length > 0 ? 1 : 0;
}

process.exitCode = main(process.argv.slice(2));
