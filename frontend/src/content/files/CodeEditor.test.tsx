// The editor draws with the theme's tokens, not with CodeMirror's own light
// defaults. jsdom's cascade ignores specificity, so the winning declaration is
// worked out here from the mounted style rules.
import { foldAll, forceParsing } from "@codemirror/language";
import { openSearchPanel } from "@codemirror/search";
import { EditorView } from "@codemirror/view";
import { cleanup, render } from "@testing-library/react";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { CodeEditor } from "./CodeEditor";

/** [ids, classes and the like, types] of one simple selector list part. */
function specificity(selector: string): [number, number, number] {
  let rest = selector.replace(/::?(before|after|selection|placeholder)\b/g, "");
  let ids = 0, classes = 0, types = 0;
  rest = rest.replace(/:(not|is|where)\(([^)]*)\)/g, (_, kind: string, inner: string) => {
    if (kind !== "where") {
      const [a, b, c] = specificity(inner);
      ids += a; classes += b; types += c;
    }
    return "";
  });
  ids += (rest.match(/#[^\s.#:[>+~]+/g) ?? []).length;
  classes += (rest.match(/\.[^\s.#:[>+~]+|\[[^\]]*\]|:[\w-]+/g) ?? []).length;
  types += (rest.match(/(^|[\s>+~])[a-z][\w-]*/gi) ?? []).length;
  return [ids, classes, types];
}

const higher = (a: number[], b: number[]) => a[0] !== b[0] ? a[0] > b[0] : a[1] !== b[1] ? a[1] > b[1] : a[2] >= b[2];

/** The declaration that wins among the given property names for an element: [name, value]. */
function winning(element: Element, names: string[]): [string, string] | null {
  let best: { weight: number[]; decl: [string, string] } | null = null;
  for (const sheet of [...document.styleSheets]) {
    for (const rule of [...sheet.cssRules]) {
      if (!(rule instanceof CSSStyleRule)) continue;
      for (const part of rule.selectorText.split(",").map((p) => p.trim())) {
        if (/::|:(before|after)\b/.test(part) || !element.matches(part)) continue;
        for (const name of names) {
          const value = rule.style.getPropertyValue(name);
          if (!value) continue;
          const weight = specificity(part);
          if (!best || higher(weight, best.weight)) best = { weight, decl: [name, value.replace(/\s*!important$/, "")] };
        }
      }
    }
  }
  return best?.decl ?? null;
}

let editor: HTMLElement;
beforeAll(() => {
  // jsdom measures no text; the editor only needs the calls to exist
  Range.prototype.getClientRects ??= () => [] as unknown as DOMRectList;
  Range.prototype.getBoundingClientRect ??= () => new DOMRect();
  const { container } = render(
    <CodeEditor path="a.json" label="a.json 내용" initial={'{\n  "motd": [1, 2]\n}\n'} language="JSON" onChange={() => {}} onCursor={() => {}} onSave={() => {}} />,
  );
  editor = container.querySelector(".cm-editor")!;
  const view = EditorView.findFromDOM(editor)!;
  // the parser works in time slices; on a loaded machine the bracket match and
  // the fold need the whole tree first
  forceParsing(view, view.state.doc.length, 10_000);
  view.dispatch({ selection: { anchor: 0 } });
  openSearchPanel(view);
  foldAll(view);
  // a hover or completion box, as CodeMirror places them inside the editor
  const tooltip = document.createElement("div");
  tooltip.className = "cm-tooltip";
  editor.append(tooltip);
  editor.classList.add("cm-focused");
});
afterAll(cleanup);

const BORDER_RIGHT = ["border-right", "border-right-width", "border-right-color", "border-width", "border-color", "border"];
const BORDER_BOTTOM = ["border-bottom", "border-bottom-width", "border-bottom-color", "border-width", "border-color", "border"];
const BORDER = ["border", "border-width", "border-color", "border-top", "border-top-color"];
const BACKGROUND = ["background", "background-color"];
const FONT_SIZE = ["font", "font-size"];
const FONT_FAMILY = ["font", "font-family"];

describe("the code editor", () => {
  it("gives its code area the name it was handed", () => {
    expect(editor.querySelector(".cm-content")?.getAttribute("aria-label")).toBe("a.json 내용");
  });
});

describe("the code editor's look", () => {
  it.each<[string, string, string[], string]>([
    ["gutters", ".cm-gutters", BACKGROUND, "var(--inset)"],
    ["gutters", ".cm-gutters", ["color"], "var(--text-4)"],
    ["gutters", ".cm-gutters", BORDER_RIGHT, "1px solid var(--line-soft)"],
    ["a line number", ".cm-lineNumbers .cm-gutterElement", ["padding", "padding-left"], "0 12px 0 16px"],
    ["a line number", ".cm-lineNumbers .cm-gutterElement", ["min-width"], "44px"],
    ["the active line's number", ".cm-lineNumbers .cm-activeLineGutter", ["color"], "var(--text)"],
    ["the matching bracket", ".cm-matchingBracket", BACKGROUND, "var(--editor-match)"],
    ["the matching bracket", ".cm-matchingBracket", ["outline"], "1px solid var(--line-strong)"],
    ["the search panel", ".cm-panels", BACKGROUND, "var(--panel-2)"],
    ["the search panel", ".cm-panels", BORDER_BOTTOM, "1px solid var(--line)"],
    ["the search panel", ".cm-panel.cm-search", FONT_FAMILY, "var(--sans)"],
    ["the search panel", ".cm-panel.cm-search", FONT_SIZE, "12.5px"],
    ["a tooltip", ".cm-tooltip", BACKGROUND, "var(--panel-2)"],
    ["a tooltip", ".cm-tooltip", BORDER, "1px solid var(--line)"],
    ["a folded-code marker", ".cm-foldPlaceholder", BACKGROUND, "var(--raise)"],
  ])("%s (%s): %j is %s", (_what, selector, names, expected) => {
    const element = editor.querySelector(selector);
    expect(element, selector).not.toBeNull();
    expect(winning(element!, names)?.[1]).toBe(expected);
  });
});
