// The English table of the back end's Korean messages. Its source names each
// message as the back end writes it, with {0}, {1}, ... where the back end
// inserts a value; compiled, a message without values is an exact entry and a
// template becomes an anchored pattern with one lazy capture per value.

import { attachParticles, PAIRS } from "./particles";

export type TableSource = Record<string, string>;

export interface BackendTable {
  exact: Map<string, string>;
  // `reason`: the capture of a value that ends the template after ": " (the
  // lower error a sentence is followed by), which is a message of its own
  patterns: { expression: RegExp; english: string; template: string; reason?: number }[];
}

const SLOT = /\{(\d+)\}/g;

export function isTemplate(korean: string): boolean {
  return /\{\d+\}/.test(korean);
}

function escape(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

// A particle written both ways may come settled (as a Korean screen shows it):
// the pair stands for either form or both.
function literal(text: string): string {
  let body = escape(text);
  for (const [both, one, other] of PAIRS) {
    const written = escape(both);
    if (body.includes(written)) body = body.split(written).join(`(?:${written}|${one}|${other})`);
  }
  return body;
}

export function compileTable(source: TableSource): BackendTable {
  const exact = new Map<string, string>();
  const patterns: BackendTable["patterns"] = [];
  for (const [korean, english] of Object.entries(source)) {
    if (!isTemplate(korean)) {
      exact.set(korean, english);
      const settled = attachParticles(korean);
      if (settled !== korean && !exact.has(settled)) exact.set(settled, english);
      continue;
    }
    // captures follow the template's order; the English names them by number
    const order: number[] = [];
    const parts = korean.split(SLOT);
    let body = "";
    parts.forEach((part, i) => {
      if (i % 2 === 0) body += literal(part);
      else {
        order.push(Number(part));
        body += "([\\s\\S]*?)";
      }
    });
    const rewritten = english.replace(SLOT, (_, n: string) => {
      const at = order.indexOf(Number(n));
      return at < 0 ? `{${n}}` : `$${at + 1}`;
    });
    const last = /: \{(\d+)\}$/.exec(korean);
    const reason = last ? order.lastIndexOf(Number(last[1])) + 1 : undefined;
    patterns.push({ expression: new RegExp(`^${body}$`), english: rewritten, template: korean, reason });
  }
  // a long specific template is tried before the short general forms
  patterns.sort((a, b) => b.template.length - a.template.length);
  return { exact, patterns };
}

/**
 * The table's answer for a text, or null when nothing matches. Values stay
 * as they came (names, numbers), but the reason after a sentence's ": " goes
 * through `inner` when given: it is a message of its own.
 */
export function lookupTable(table: BackendTable, text: string, inner?: (value: string) => string): string | null {
  const exact = table.exact.get(text);
  if (exact) return exact;
  for (const { expression, english, reason } of table.patterns) {
    const match = expression.exec(text);
    if (!match) continue;
    return english.replace(/\$(\d+)/g, (_, n: string) => {
      const value = match[Number(n)] ?? "";
      return inner && Number(n) === reason ? inner(value) : value;
    });
  }
  return null;
}
