// English texts the screens compose from several pieces (a label and a value,
// a sentence around a bold part) read as one sentence: this finds the seams
// that do not. Run in the page: `page.evaluate(composedJoins)`.
//
// At a seam between two pieces of one line of text:
// - a space before a full stop or comma ("packs everything ."),
// - two words glued without a space ("it isand shows"),
// - a word of a label followed by a capitalised status ("Players Checking"),
//   looked for in the rows that put a label before a value: the server cards
//   and the settings rows.
export function composedJoins() {
  const RULED = ".server-card, .settings-row";
  // texts a machine or a user wrote, which may break anywhere
  const SKIP = "[data-user], code, pre, kbd, .mono, .code-text, .cm-editor, .console-output, .claude-msg, script, style, svg";
  const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== "hidden";
  // the element a piece of text belongs to as one line: its nearest block
  const lineOf = (el) => {
    while (el !== document.body && getComputedStyle(el).display.startsWith("inline")) el = el.parentElement;
    return el;
  };
  const lines = new Map();
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const el = n.parentElement;
    if (!n.textContent || !el || el.closest(SKIP) || !shown(el)) continue;
    const line = lineOf(el);
    if (!lines.has(line)) lines.set(line, []);
    lines.get(line).push(n.textContent);
  }
  const found = [];
  for (const [line, pieces] of lines) {
    for (let i = 1; i < pieces.length; i++) {
      const left = pieces.slice(0, i).join("");
      const right = pieces.slice(i).join("");
      const tail = left.trimEnd();
      const head = right.trimStart();
      if (!tail || !head) continue;
      const spaced = tail !== left || head !== right;
      const fault =
        spaced && /^[.,]/.test(head) ? "a space before the stop" :
        !spaced && /[A-Za-z]$/.test(tail) && /^[A-Za-z]/.test(head) ? "glued words" :
        spaced && line.closest(RULED) && /[a-z]$/.test(tail) && /^[A-Z][a-z]/.test(head) ? "a capitalised word mid-sentence" : null;
      if (fault) found.push(`${line.tagName.toLowerCase()}.${line.classList[0] ?? ""}: ${fault}: "${pieces.join("").trim().replace(/\s+/g, " ").slice(0, 80)}"`);
    }
  }
  return [...new Set(found)];
}
