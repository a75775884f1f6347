// The code editor of the file tab. A file with CRLF line ends is edited with
// CRLF as the document's line separator, so saving keeps its line ends.
import { autocompletion, closeBrackets, closeBracketsKeymap, completionKeymap } from "@codemirror/autocomplete";
import { defaultKeymap, history, historyKeymap, indentWithTab, toggleComment } from "@codemirror/commands";
import { json } from "@codemirror/lang-json";
import { yaml } from "@codemirror/lang-yaml";
import { bracketMatching, foldGutter, foldKeymap, HighlightStyle, indentOnInput, StreamLanguage, syntaxHighlighting } from "@codemirror/language";
import { properties } from "@codemirror/legacy-modes/mode/properties";
import { shell } from "@codemirror/legacy-modes/mode/shell";
import { toml } from "@codemirror/legacy-modes/mode/toml";
import { highlightSelectionMatches, search, searchKeymap } from "@codemirror/search";
import { EditorState, type Extension } from "@codemirror/state";
import {
  crosshairCursor,
  drawSelection,
  EditorView,
  highlightActiveLine,
  highlightActiveLineGutter,
  keymap,
  lineNumbers,
  rectangularSelection,
} from "@codemirror/view";
import { tags as t } from "@lezer/highlight";
import { useEffect, useRef } from "react";
import { lineEnds, type Language } from "./model";

export interface CursorFacts {
  line: number;
  column: number;
  selected: number;
  lines: number;
}

const highlight = HighlightStyle.define([
  { tag: [t.propertyName, t.attributeName, t.definition(t.name), t.heading], color: "var(--syn-key)" },
  { tag: [t.string, t.special(t.string)], color: "var(--syn-string)" },
  { tag: t.number, color: "var(--syn-number)" },
  { tag: [t.bool, t.null, t.atom, t.keyword, t.labelName], color: "var(--syn-flag)" },
  { tag: [t.comment, t.lineComment, t.blockComment], color: "var(--syn-comment)", fontStyle: "italic" },
  { tag: [t.punctuation, t.separator, t.bracket, t.operator], color: "var(--syn-punct)" },
  { tag: [t.variableName, t.meta], color: "var(--syn-var)" },
]);

// CodeMirror's base rules draw light panels, tooltips and gutter lines and a
// teal matched bracket; each rule below is at least as specific as the one it
// replaces, so the tokens win in every theme.
const theme = EditorView.theme({
  "&": { height: "100%", fontSize: "13.5px", background: "var(--inset)", color: "var(--text)" },
  ".cm-scroller": { fontFamily: "var(--code)", lineHeight: "1.6" },
  ".cm-gutters": { backgroundColor: "var(--inset)", color: "var(--text-4)", border: "0" },
  ".cm-gutters.cm-gutters-before": { borderRight: "1px solid var(--line-soft)" },
  ".cm-lineNumbers .cm-gutterElement": { padding: "0 12px 0 16px", minWidth: "44px" },
  ".cm-activeLine": { background: "var(--editor-line)" },
  ".cm-activeLineGutter": { backgroundColor: "var(--editor-line)", color: "var(--text)" },
  "&.cm-focused .cm-selectionBackground, .cm-selectionBackground, ::selection": { background: "var(--editor-select) !important" },
  ".cm-selectionMatch": { backgroundColor: "var(--editor-match)" },
  "&.cm-focused .cm-matchingBracket, .cm-matchingBracket": { backgroundColor: "var(--editor-match)", outline: "1px solid var(--line-strong)" },
  // the code area shows where the keyboard is, as every other control does
  ".cm-content:focus-visible": { outline: "1px solid var(--accent-line)", outlineOffset: "-1px" },
  ".cm-searchMatch": { background: "var(--editor-find)", outline: "1px solid var(--warn)" },
  ".cm-searchMatch.cm-searchMatch-selected": { background: "var(--editor-find-on)" },
  ".cm-panels": { backgroundColor: "var(--panel-2)", color: "var(--text)" },
  ".cm-panels.cm-panels-top": { borderBottom: "1px solid var(--line)" },
  ".cm-panels.cm-panels-bottom": { borderTop: "1px solid var(--line)" },
  ".cm-panel.cm-search": { fontFamily: "var(--sans)", fontSize: "12.5px" },
  ".cm-tooltip": { backgroundColor: "var(--panel-2)", color: "var(--text)", border: "1px solid var(--line)" },
  ".cm-foldPlaceholder": { backgroundColor: "var(--raise)", color: "var(--text-3)", border: "1px solid var(--line)" },
  ".cm-cursor": { borderLeftColor: "var(--text)" },
});

function languageSupport(language: Language): Extension {
  switch (language) {
    case "JSON":
      return json();
    case "YAML":
      return yaml();
    case "TOML":
      return StreamLanguage.define(toml);
    case "Properties":
      return StreamLanguage.define(properties);
    case "Shell":
      return StreamLanguage.define(shell);
    default:
      return [];
  }
}

function facts(state: EditorState): CursorFacts {
  const main = state.selection.main;
  const line = state.doc.lineAt(main.head);
  const selected = state.selection.ranges.reduce((n, r) => n + (r.to - r.from), 0);
  return { line: line.number, column: main.head - line.from + 1, selected, lines: state.doc.lines };
}

export function CodeEditor({ path, label, initial, language, onChange, onCursor, onSave, onFocus }: {
  path: string;
  /** The code area's name for assistive technology. */
  label: string;
  initial: string;
  language: Language;
  onChange(text: string): void;
  onCursor(f: CursorFacts): void;
  onSave(): void;
  /** Whether the code area holds the keyboard: Tab indents there, so the screen says how to leave. */
  onFocus?(focused: boolean): void;
}) {
  const host = useRef<HTMLDivElement>(null);
  const hooks = useRef({ onChange, onCursor, onSave, onFocus });
  hooks.current = { onChange, onCursor, onSave, onFocus };

  useEffect(() => {
    if (!host.current) return;
    const state = EditorState.create({
      doc: initial,
      extensions: [
        EditorState.lineSeparator.of(lineEnds(initial) === "CRLF" ? "\r\n" : "\n"),
        lineNumbers(),
        foldGutter({ openText: "⌄", closedText: "›" }),
        highlightActiveLine(),
        highlightActiveLineGutter(),
        history(),
        drawSelection(),
        EditorState.allowMultipleSelections.of(true),
        indentOnInput(),
        bracketMatching(),
        closeBrackets(),
        autocompletion({ activateOnTyping: false }),
        rectangularSelection(),
        crosshairCursor(),
        highlightSelectionMatches(),
        search({ top: true }),
        syntaxHighlighting(highlight),
        languageSupport(language),
        theme,
        // named, and a Tab stop in its own right, so its scroller is known to be reachable
        EditorView.contentAttributes.of({ "aria-label": label, tabindex: "0" }),
        keymap.of([
          { key: "Mod-s", preventDefault: true, run: () => (hooks.current.onSave(), true) },
          { key: "Mod-/", run: toggleComment },
          ...closeBracketsKeymap,
          ...defaultKeymap,
          ...searchKeymap,
          ...historyKeymap,
          ...foldKeymap,
          ...completionKeymap,
          // Tab indents; Escape and then Tab moves on, as the view lets it
          indentWithTab,
        ]),
        EditorView.updateListener.of((update) => {
          // sliceDoc joins lines with the state's own separator; doc.toString() would always use LF
          if (update.docChanged) hooks.current.onChange(update.state.sliceDoc());
          if (update.docChanged || update.selectionSet) hooks.current.onCursor(facts(update.state));
          if (update.focusChanged) hooks.current.onFocus?.(update.view.hasFocus);
        }),
      ],
    });
    const view = new EditorView({ state, parent: host.current });
    hooks.current.onCursor(facts(state));
    view.focus();
    hooks.current.onFocus?.(view.hasFocus);
    return () => {
      hooks.current.onFocus?.(false);
      view.destroy();
    };
    // the owner remounts the editor (by key) for another file or a reverted text
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  return <div className="code-editor" ref={host} data-path={path} />;
}
