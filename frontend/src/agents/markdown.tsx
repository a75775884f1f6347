// The small Markdown of the agent's answers, built as elements: code blocks,
// headings, tables, lists and paragraphs, with code, bold and web links inside.
// Nothing the agent writes becomes markup.
import type { ReactNode } from "react";

export type Block =
  | { kind: "code"; text: string }
  | { kind: "heading"; text: string }
  | { kind: "table"; head: string[]; rows: string[][] }
  | { kind: "list"; ordered: boolean; items: string[] }
  | { kind: "paragraph"; text: string };

const FENCE = /^```/;
const HEADING = /^#{1,4}\s+(.*)$/;
const TABLE = /^\s*\|/;
const LIST = /^\s*(?:[-*]|\d+\.)\s+/;
const NUMBERED = /^\s*\d+\.\s+/;

function cells(line: string): string[] {
  return line.trim().replace(/^\|/, "").replace(/\|$/, "").split("|").map((c) => c.trim());
}

const isRule = (row: string[]) => row.every((c) => /^:?-{2,}:?$/.test(c));

export function parseMarkdown(source: string): Block[] {
  const lines = source.split(/\r?\n/);
  const blocks: Block[] = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    if (FENCE.test(line)) {
      const body: string[] = [];
      i++;
      while (i < lines.length && !FENCE.test(lines[i])) body.push(lines[i++]);
      i++;
      blocks.push({ kind: "code", text: body.join("\n") });
    } else if (HEADING.test(line)) {
      blocks.push({ kind: "heading", text: HEADING.exec(line)![1] });
      i++;
    } else if (TABLE.test(line)) {
      const rows: string[][] = [];
      while (i < lines.length && TABLE.test(lines[i])) rows.push(cells(lines[i++]));
      const kept = rows.filter((r) => !isRule(r));
      blocks.push({ kind: "table", head: kept[0] ?? [], rows: kept.slice(1) });
    } else if (LIST.test(line)) {
      const items: string[] = [];
      const ordered = NUMBERED.test(line);
      while (i < lines.length && LIST.test(lines[i])) items.push(lines[i++].replace(LIST, ""));
      blocks.push({ kind: "list", ordered, items });
    } else if (!line.trim()) {
      i++;
    } else {
      const body: string[] = [];
      while (i < lines.length && lines[i].trim() && !FENCE.test(lines[i]) && !HEADING.test(lines[i]) && !TABLE.test(lines[i]) && !LIST.test(lines[i])) {
        body.push(lines[i++]);
      }
      blocks.push({ kind: "paragraph", text: body.join("\n") });
    }
  }
  return blocks;
}

export type Span = { kind: "text" | "code" | "bold"; text: string } | { kind: "link"; text: string; href: string };

const INLINE = /`([^`]+)`|\*\*([^*]+)\*\*|\[([^\]]+)\]\((https?:\/\/[^\s)]+)\)/g;

export function parseInline(source: string): Span[] {
  const spans: Span[] = [];
  let at = 0;
  for (const m of source.matchAll(INLINE)) {
    if (m.index! > at) spans.push({ kind: "text", text: source.slice(at, m.index) });
    if (m[1] !== undefined) spans.push({ kind: "code", text: m[1] });
    else if (m[2] !== undefined) spans.push({ kind: "bold", text: m[2] });
    else spans.push({ kind: "link", text: m[3], href: m[4] });
    at = m.index! + m[0].length;
  }
  if (at < source.length) spans.push({ kind: "text", text: source.slice(at) });
  return spans;
}

function Inline({ text, onLink }: { text: string; onLink(href: string): void }) {
  return (
    <>
      {parseInline(text).map((s, i) =>
        s.kind === "code" ? <code key={i}>{s.text}</code>
          : s.kind === "bold" ? <strong key={i}>{s.text}</strong>
            : s.kind === "link" ? (
              <a key={i} href={s.href} onClick={(e) => { e.preventDefault(); onLink(s.href); }}>{s.text}</a>
            ) : <span key={i}>{s.text}</span>,
      )}
    </>
  );
}

export function Markdown({ text, onLink }: { text: string; onLink(href: string): void }): ReactNode {
  return (
    <>
      {parseMarkdown(text).map((b, i) => {
        switch (b.kind) {
          case "code":
            return <pre key={i} className="md-code"><code>{b.text}</code></pre>;
          case "heading":
            return <p key={i} className="md-h"><Inline text={b.text} onLink={onLink} /></p>;
          case "table":
            return (
              <table key={i} className="md-table">
                <thead><tr>{b.head.map((c, j) => <th key={j}><Inline text={c} onLink={onLink} /></th>)}</tr></thead>
                <tbody>{b.rows.map((r, j) => <tr key={j}>{r.map((c, k) => <td key={k}><Inline text={c} onLink={onLink} /></td>)}</tr>)}</tbody>
              </table>
            );
          case "list": {
            const items = b.items.map((t, j) => <li key={j}><Inline text={t} onLink={onLink} /></li>);
            return b.ordered ? <ol key={i}>{items}</ol> : <ul key={i}>{items}</ul>;
          }
          default:
            return <p key={i} className="md-p"><Inline text={b.text} onLink={onLink} /></p>;
        }
      })}
    </>
  );
}
