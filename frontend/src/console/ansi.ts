// Cuts a console line into styled pieces: ANSI SGR sequences and Minecraft's
// section-sign format codes. Text stays text; nothing here makes markup.

export interface SegmentStyle {
  color?: string;
  background?: string;
  bold?: boolean;
  dim?: boolean;
  italic?: boolean;
  underline?: boolean;
  strike?: boolean;
}

export interface Segment {
  text: string;
  style: SegmentStyle;
}

export const ANSI_16 = [
  "#4d4d4d", "#e5534b", "#57ab5a", "#c69026", "#539bf5", "#b083f0", "#39c5cf", "#c9d1d9",
  "#768390", "#ff6b64", "#6bc46d", "#e6c35c", "#6cb6ff", "#dcbdfb", "#56d4dd", "#ffffff",
];

const SECTION_COLOURS: Record<string, string> = {
  "0": "#000000", "1": "#0000aa", "2": "#00aa00", "3": "#00aaaa", "4": "#aa0000", "5": "#aa00aa",
  "6": "#ffaa00", "7": "#aaaaaa", "8": "#555555", "9": "#5555ff", a: "#55ff55", b: "#55ffff",
  c: "#ff5555", d: "#ff55ff", e: "#ffff55", f: "#ffffff",
};

export function colour256(n: number): string | undefined {
  if (!Number.isInteger(n) || n < 0 || n > 255) return undefined;
  if (n < 16) return ANSI_16[n];
  if (n < 232) {
    const level = (c: number) => (c === 0 ? 0 : 55 + 40 * c);
    const v = n - 16;
    return `rgb(${level(Math.floor(v / 36))}, ${level(Math.floor(v / 6) % 6)}, ${level(v % 6)})`;
  }
  const grey = 8 + (n - 232) * 10;
  return `rgb(${grey}, ${grey}, ${grey})`;
}

const clamp = (n: number | undefined) => Math.max(0, Math.min(255, n ?? 0));

function applySgr(style: SegmentStyle, parameters: string): SegmentStyle {
  const params = parameters
    .split(/[;:]/)
    .filter((p) => p !== "" && /^\d+$/.test(p))
    .map(Number);
  if (params.length === 0) params.push(0);
  let next: SegmentStyle = { ...style };
  for (let i = 0; i < params.length; i++) {
    const p = params[i];
    if (p === 0) next = {};
    else if (p === 1) next.bold = true;
    else if (p === 2) next.dim = true;
    else if (p === 3) next.italic = true;
    else if (p === 4) next.underline = true;
    else if (p === 9) next.strike = true;
    else if (p === 22) {
      delete next.bold;
      delete next.dim;
    } else if (p === 23) delete next.italic;
    else if (p === 24) delete next.underline;
    else if (p === 29) delete next.strike;
    else if (p >= 30 && p <= 37) next.color = ANSI_16[p - 30];
    else if (p >= 90 && p <= 97) next.color = ANSI_16[p - 90 + 8];
    else if (p === 39) delete next.color;
    else if (p >= 40 && p <= 47) next.background = ANSI_16[p - 40];
    else if (p >= 100 && p <= 107) next.background = ANSI_16[p - 100 + 8];
    else if (p === 49) delete next.background;
    else if (p === 38 || p === 48) {
      const key = p === 38 ? "color" : "background";
      if (params[i + 1] === 5) {
        const c = colour256(params[i + 2]);
        if (c) next[key] = c;
        i += 2;
      } else if (params[i + 1] === 2) {
        next[key] = `rgb(${clamp(params[i + 2])}, ${clamp(params[i + 3])}, ${clamp(params[i + 4])})`;
        i += 4;
      }
    }
  }
  return next;
}

function applySection(style: SegmentStyle, code: string): SegmentStyle {
  const c = code.toLowerCase();
  if (SECTION_COLOURS[c]) return { color: SECTION_COLOURS[c] };
  if (c === "r") return {};
  if (c === "l") return { ...style, bold: true };
  if (c === "o") return { ...style, italic: true };
  if (c === "n") return { ...style, underline: true };
  if (c === "m") return { ...style, strike: true };
  return style; // "k": obfuscated text is drawn as it is
}

export function hasStyle(style: SegmentStyle): boolean {
  return Object.keys(style).length > 0;
}

export function parseAnsiSegments(text: string): Segment[] {
  // most lines hold neither an escape nor a section sign: one piece, as it stands
  if (text.indexOf("\x1b") < 0 && text.indexOf("§") < 0) return text ? [{ text, style: {} }] : [];
  const out: Segment[] = [];
  let style: SegmentStyle = {};
  let run = "";
  const flush = () => {
    if (!run) return;
    const last = out[out.length - 1];
    if (last && JSON.stringify(last.style) === JSON.stringify(style)) last.text += run;
    else out.push({ text: run, style });
    run = "";
  };
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === "\x1b") {
      if (text[i + 1] !== "[") continue;
      let end = i + 2;
      while (end < text.length) {
        const code = text.charCodeAt(end);
        if (code >= 64 && code <= 126) break;
        end++;
      }
      if (end >= text.length) break; // unfinished: the rest of the line goes
      if (text[end] === "m") {
        flush();
        style = applySgr(style, text.slice(i + 2, end));
      }
      i = end;
    } else if (c === "§" && /[0-9a-fk-or]/i.test(text[i + 1] ?? "")) {
      flush();
      style = applySection(style, text[i + 1]);
      i++;
    } else {
      run += c;
    }
  }
  flush();
  return out;
}
