// Each screen's style sheet reaches only its own screen: every rule of it sits
// under one of the roots the sheet names in its first line, and no two sheets
// share a root. A rule such as ".crumbs { flex: 1 }" in the transfer screen's
// sheet once stretched the editor's crumbs to 300 px; the frame and the pieces
// every screen shares live in app.css and shared.css alone.
import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";
import { describe, expect, it } from "vitest";

const src = join(__dirname, "..");
const SHARED = ["styles/app.css", "styles/shared.css"];

function files(dir: string, ext: RegExp): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const path = join(dir, e.name);
    if (e.isDirectory()) return files(path, ext);
    return ext.test(e.name) && !e.name.includes(".test.") ? [path] : [];
  });
}

/** The selectors of the rules at the top of a sheet, @media and @supports blocks looked into. */
export function topSelectors(css: string): string[] {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, "");
  const found: string[] = [];
  const walk = (body: string) => {
    let depth = 0;
    let start = 0;
    for (let i = 0; i < body.length; i++) {
      if (body[i] === "{") {
        if (depth === 0) {
          const head = body.slice(start, i).trim();
          const close = matching(body, i);
          if (/^@(media|supports|container|layer)\b/.test(head)) walk(body.slice(i + 1, close));
          else if (!head.startsWith("@")) found.push(head);
          i = close;
          start = i + 1;
          continue;
        }
        depth++;
      } else if (body[i] === "}") depth--;
      else if (body[i] === ";" && depth === 0) start = i + 1;
    }
  };
  walk(text);
  return found;
}

function matching(text: string, open: number): number {
  let depth = 0;
  for (let i = open; i < text.length; i++) {
    if (text[i] === "{") depth++;
    else if (text[i] === "}" && --depth === 0) return i;
  }
  throw new Error("unbalanced braces");
}

/** A selector list split at its own commas, not those inside :is() and the like. */
function parts(selector: string): string[] {
  const out: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < selector.length; i++) {
    if (selector[i] === "(") depth++;
    else if (selector[i] === ")") depth--;
    else if (selector[i] === "," && depth === 0) {
      out.push(selector.slice(start, i).trim());
      start = i + 1;
    }
  }
  out.push(selector.slice(start).trim());
  return out;
}

export function rootsOf(css: string): string[] {
  const line = /\/\*\s*roots:([^*]*)\*\//.exec(css.split("\n")[0] ?? "");
  return line ? line[1].trim().split(/\s+/) : [];
}

/** The selectors of a sheet that do not start at one of its roots (a theme on :root may come first). */
export function unscoped(css: string, roots: string[]): string[] {
  const isRoot = (compound: string) => roots.some((root) => new RegExp(`${root.replace(".", "\\.")}(?![\\w-])`).test(compound));
  return topSelectors(css).flatMap(parts).filter((selector) => {
    const from = selector.replace(/^:root(?:\[[^\]]*\]|:[\w-]+(?:\([^)]*\))?)*\s+/, "");
    // a rule for several roots at once names them in :is(), each a root
    const any = /^:is\(([^)]*)\)/.exec(from);
    if (any) return !parts(any[1]).every(isRoot);
    return !isRoot(from.split(/[\s>+~]/)[0]);
  });
}

const sheets = files(src, /\.css$/).map((path) => ({ path, name: relative(src, path), css: readFileSync(path, "utf8") }));
const screens = sheets.filter((s) => !SHARED.includes(s.name));
const sources = files(src, /\.tsx?$/).map((path) => ({ path, text: readFileSync(path, "utf8") }));

describe("style sheets", () => {
  it("finds a rule that would reach past its screen, and passes one under a root", () => {
    const sheet = [
      "/* roots: .transfer-screen .drag-ghost */",
      ".transfer-screen .crumbs { flex: 1; }",
      ".crumbs { flex: 1; }",
      "@media (max-width: 599px) { .pane { gap: 0; } .transfer-screen .pane { gap: 0; } }",
      ":root[data-theme=light] .transfer-screen .pane { color: red; }",
      ":is(.transfer-screen, .drag-ghost) .row { gap: 0; }",
      ":is(.transfer-screen, .editor-pane) .row { gap: 0; }",
    ].join("\n");
    expect(unscoped(sheet, rootsOf(sheet))).toEqual([".crumbs", ".pane", ":is(.transfer-screen, .editor-pane) .row"]);
  });

  it.each(screens.map((s) => [s.name, s] as const))("%s keeps every rule under its roots", (_, sheet) => {
    const roots = rootsOf(sheet.css);
    expect(roots.length, "the first line names the sheet's roots: /* roots: .a .b */").toBeGreaterThan(0);
    expect(unscoped(sheet.css, roots)).toEqual([]);
  });

  it("no two sheets share a root, and each root is drawn by the sheet's own screens", () => {
    const owners = new Map<string, string[]>();
    for (const s of screens) for (const root of rootsOf(s.css)) owners.set(root, [...(owners.get(root) ?? []), s.name]);
    expect([...owners].filter(([, by]) => by.length > 1)).toEqual([]);
    const undrawn = screens.flatMap((s) => {
      const folder = join(s.path, "..");
      const own = sources.filter((f) => f.path.startsWith(folder + "/"));
      return rootsOf(s.css).filter((root) => !own.some((f) => new RegExp(`className=[{"\`][^>]*?(?<![\\w-])${root.slice(1)}(?![\\w-])`).test(f.text))).map((root) => `${s.name}: ${root}`);
    });
    expect(undrawn).toEqual([]);
  });
});
