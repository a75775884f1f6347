// A gzip NBT file from a plain description, enough for a test's level.dat:
// values are ["byte"|"short"|"int"|"long"|"float"|"double"|"string", value],
// ["list", kind, [values]] (a list of objects when kind is "compound") or
// objects (compounds).
import { gzipSync } from "node:zlib";

const TAGS = { byte: 1, short: 2, int: 3, long: 4, float: 5, double: 6, string: 8, list: 9, compound: 10 };

function name(text) {
  const bytes = Buffer.from(text, "utf8");
  const head = Buffer.alloc(2);
  head.writeUInt16BE(bytes.length);
  return Buffer.concat([head, bytes]);
}

function payload(kind, value) {
  switch (kind) {
    case "byte": return Buffer.from([value & 0xff]);
    case "short": { const b = Buffer.alloc(2); b.writeInt16BE(value); return b; }
    case "float": { const b = Buffer.alloc(4); b.writeFloatBE(value); return b; }
    case "double": { const b = Buffer.alloc(8); b.writeDoubleBE(value); return b; }
    case "int": { const b = Buffer.alloc(4); b.writeInt32BE(value); return b; }
    case "long": { const b = Buffer.alloc(8); b.writeBigInt64BE(BigInt(value)); return b; }
    case "string": return name(value);
    default: throw new Error(`unknown tag ${kind}`);
  }
}

function compound(entries) {
  const parts = [];
  for (const [key, value] of Object.entries(entries)) {
    if (Array.isArray(value) && value[0] === "list") parts.push(Buffer.from([TAGS.list]), name(key), list(value[1], value[2]));
    else if (Array.isArray(value)) parts.push(Buffer.from([TAGS[value[0]]]), name(key), payload(value[0], value[1]));
    else parts.push(Buffer.from([TAGS.compound]), name(key), compound(value));
  }
  parts.push(Buffer.from([0]));
  return Buffer.concat(parts);
}

function list(kind, values) {
  const head = Buffer.alloc(5);
  head[0] = TAGS[kind];
  head.writeInt32BE(values.length, 1);
  return Buffer.concat([head, ...values.map((v) => (kind === "compound" ? compound(v) : payload(kind, v)))]);
}

export function nbtFile(root) {
  return gzipSync(Buffer.concat([Buffer.from([TAGS.compound]), name(""), compound(root)]));
}
