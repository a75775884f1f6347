// The agent in a pseudo-terminal, drawn by xterm.js. Its output is written
// only as terminal data; keys, pastes, dropped files and the size go back.
import { FitAddon } from "@xterm/addon-fit";
import { Terminal } from "@xterm/xterm";
import "@xterm/xterm/css/xterm.css";
import { useEffect, useRef, useState } from "react";
import { commands, type ClaudeInfo } from "../bindings";
import { errorText, listen } from "../bridge";
import { translate } from "../i18n/runtime";
import { showError } from "../shell/notices";
import { droppedPaths } from "./chat";
import { SessionFeed, type TermOutput } from "./sessionFeed";
import { syncScrollOncePerFrame } from "./scrollSync";
import { drawingHold, forgetsAfter, glyphWidthWarmer, skipEmptySelectionRedraws } from "./floodDrawing";
import { TerminalWrites } from "./terminalWrites";
import { copyWithNotice } from "../shell/clipboard";

function cssColour(name: string, fallback: string): string {
  const value = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
  return value || fallback;
}

function theme() {
  const text = cssColour("--text", "#ededed");
  return { background: cssColour("--inset", "#0a0a0a"), foreground: text, cursor: text, selectionBackground: "rgba(128,128,128,0.35)" };
}

const FONT_SIZE = 13;
// a face that does not come by then is not waited for
const FACE_WAIT_MS = 2000;

/**
 * The widget measures its cell in the grid's face as it opens, and each
 * glyph the first time it draws it, and keeps those measures. The page loads
 * a face only when something first asks for it: a widget opened before the
 * grid's face has come measures the fallback instead (on a machine whose
 * first font of the list is a proportional one, a wider cell and a width of
 * its own for each letter and space), and then draws every word in a
 * spaced-out element of its own, which costs a flood's frames most of their
 * drawing. Null where the faces of `font`, plain and bold, are there already
 * (or the page cannot tell); otherwise settles once they are, or failed, or
 * after FACE_WAIT_MS.
 */
export function gridFacesLoading(font: string, fonts: FontFaceSet | undefined = document.fonts): Promise<void> | null {
  if (typeof fonts?.check !== "function" || typeof fonts.load !== "function") return null;
  const faces = [font, `bold ${font}`];
  try {
    if (faces.every((face) => fonts.check(face))) return null;
  } catch {
    // a font the page cannot read: nothing to wait for
    return null;
  }
  const loaded = Promise.all(faces.map((face) => fonts.load(face))).then(
    () => {},
    () => {},
  );
  return Promise.race([loaded, new Promise<void>((done) => setTimeout(done, FACE_WAIT_MS))]);
}

export function TerminalPane({ server, fresh, onInfo }: { server: string; fresh: number; onInfo(info: ClaudeInfo): void }) {
  const box = useRef<HTMLDivElement>(null);
  // the widget's own place inside the box: the box's padding is around it, so
  // the fit (which measures this element) counts only the room left
  const fitted = useRef<HTMLDivElement>(null);
  const term = useRef<{
    terminal: Terminal;
    fit: FitAddon;
    hold: ((hold: boolean) => boolean) | null;
    forgets: () => number | null;
    glyphs: ReturnType<typeof glyphWidthWarmer>;
  } | null>(null);
  const feed = useRef(new SessionFeed());
  const [ended, setEnded] = useState(false);
  const chain = useRef<Promise<unknown>>(Promise.resolve());
  const firstFresh = useRef(fresh);

  // input reaches the back end in typing order
  const write = (data: string) => {
    const id = feed.current.id;
    if (!id) return;
    chain.current = chain.current.then(() => commands.claudeWrite(id, data)).catch(() => {});
  };

  const resize = () => {
    const t = term.current;
    if (!t) return;
    try {
      t.fit.fit();
    } catch {
      return;
    }
    // a new character size empties the widget's glyph widths
    t.glyphs.warm();
    const id = feed.current.id;
    if (id) void commands.claudeResize(id, t.terminal.cols, t.terminal.rows).catch(() => {});
  };

  // Output waiting while the widget parses an earlier write (see TerminalWrites).
  const waiting = useRef<TerminalWrites | null>(null);
  const put = (data: string) => waiting.current?.put(data);
  // a reset or another widget starts with nothing waiting
  const dropWaiting = () => {
    waiting.current?.end();
    const t = term.current;
    waiting.current = t
      ? new TerminalWrites({
          write: (data, parsed) => t.terminal.write(data, parsed),
          // a write of nothing is parsed in order with the rest: its callback
          // starts the widget's next parsing, and what it writes goes on in it
          whenParsing: (run) => t.terminal.write("", run),
          holdDrawing: (hold) => t.hold?.(hold) ?? false,
          forgetsAfter: t.forgets,
        })
      : null;
  };

  const draw = (output: TermOutput) => {
    if (output.data) put(output.data);
    if (output.exited) setEnded(true);
  };

  const open = async (startFresh: boolean) => {
    const t = term.current;
    if (!t) return;
    const old = feed.current.id;
    feed.current.opening();
    // an ended session closes without complaint: only a real failure is shown
    if (old) await commands.claudeClose(old).catch((error: unknown) => showError(errorText(error)));
    // a pane that has left opens no session: it would end the chat the user went to
    if (term.current !== t) return;
    dropWaiting();
    t.terminal.reset();
    resize();
    try {
      const id = await commands.claudeOpen(server, startFresh, t.terminal.cols, t.terminal.rows);
      setEnded(false);
      for (const output of feed.current.opened(id)) draw(output);
      t.terminal.focus();
    } catch (error) {
      feed.current.settle();
      showError(errorText(error));
    }
  };

  // the widget, in the grid's face, and all that goes with it; returns the undoing
  const start = (fontFamily: string) => {
    const terminal = new Terminal({
      fontFamily,
      fontSize: FONT_SIZE,
      lineHeight: 1.15,
      cursorBlink: true,
      scrollback: 5000,
      theme: theme(),
    });
    const fit = new FitAddon();
    terminal.loadAddon(fit);
    terminal.open(fitted.current!);
    const scrollSync = syncScrollOncePerFrame(terminal);
    const selectionRedraws = skipEmptySelectionRedraws(terminal);
    const glyphs = glyphWidthWarmer(terminal, () => waiting.current?.flooding ?? false);
    term.current = { terminal, fit, hold: drawingHold(terminal), forgets: forgetsAfter(terminal), glyphs };
    glyphs.warm();
    dropWaiting();
    terminal.attachCustomKeyEventHandler((e) => {
      if (e.type !== "keydown") return true;
      if (e.ctrlKey && !e.shiftKey && e.key.toLowerCase() === "v") return false;
      if (e.ctrlKey && !e.shiftKey && e.key.toLowerCase() === "c" && terminal.hasSelection()) {
        void copyWithNotice(terminal.getSelection());
        terminal.clearSelection();
        return false;
      }
      return true;
    });
    const input = terminal.onData(write);
    const paste = (e: ClipboardEvent) => {
      const data = e.clipboardData;
      if (!data || data.getData("text/plain")) return;
      if ([...data.files].some((f) => f.type.startsWith("image/"))) {
        e.preventDefault();
        e.stopPropagation();
        write("\u001bv");
      }
    };
    box.current!.addEventListener("paste", paste, true);
    const observer = new ResizeObserver(() => resize());
    observer.observe(fitted.current!);
    void document.fonts?.ready.then(() => resize());
    const themeWatch = new MutationObserver(() => (terminal.options.theme = theme()));
    themeWatch.observe(document.documentElement, { attributes: true, attributeFilter: ["data-theme"] });

    const offs = [
      listen("claude-term", (payload) => {
        const output = feed.current.take(payload as TermOutput);
        if (output) draw(output);
      }),
      listen("drag-drop", (payload) => {
        const paths = (payload as { paths?: unknown })?.paths;
        if (!Array.isArray(paths) || paths.length === 0) return;
        write(droppedPaths(paths.map(String)));
        terminal.focus();
      }),
    ];

    void (async () => {
      try {
        const info = await commands.claudeInfo(server);
        onInfo(info);
        if (!info.path) return;
        if (info.live) {
          // the backlog first, then only what came after its mark
          const live = info.live;
          feed.current.attaching(live);
          let backlog: string;
          try {
            backlog = await commands.claudeBacklog(live);
          } catch (error) {
            if (feed.current.id === live) feed.current.settle(live);
            throw error;
          }
          // the pane left, or another session was opened meanwhile
          if (term.current?.terminal !== terminal || feed.current.id !== live) return;
          put(backlog);
          for (const output of feed.current.backlogWritten()) draw(output);
          resize();
          terminal.focus();
        } else {
          await open(false);
        }
      } catch (error) {
        showError(errorText(error));
      }
    })();

    return () => {
      input.dispose();
      observer.disconnect();
      themeWatch.disconnect();
      box.current?.removeEventListener("paste", paste, true);
      for (const off of offs) void off.then((f) => f());
      waiting.current?.end();
      waiting.current = null;
      scrollSync();
      selectionRedraws();
      glyphs.stop();
      terminal.dispose();
      term.current = null;
    };
  };

  useEffect(() => {
    const fontFamily = cssColour("--code", "JetBrains Mono, Consolas, monospace");
    let gone = false;
    let undo: (() => void) | null = null;
    const loading = gridFacesLoading(`${FONT_SIZE}px ${fontFamily}`);
    if (!loading) undo = start(fontFamily);
    else
      void loading.then(() => {
        if (!gone) undo = start(fontFamily);
      });
    return () => {
      gone = true;
      undo?.();
    };
    // the pane lives for one server; the session outlives it
  }, [server]);

  useEffect(() => {
    if (fresh !== firstFresh.current) void open(true);
  }, [fresh]);

  return (
    <div className="claude-terminal">
      <div className="claude-term-box" ref={box}>
        <div className="claude-term-fit" ref={fitted} />
      </div>
      {ended && (
        <div className="claude-ended">
          <span>{translate("대화가 끝났어요. 다시 열면 이어서 해요.")}</span>
          <button type="button" className="primary-button" onClick={() => void open(false)}>{translate("다시 열기")}</button>
        </div>
      )}
    </div>
  );
}
