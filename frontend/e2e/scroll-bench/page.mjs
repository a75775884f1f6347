// What the scrolling bench runs inside the page, on either road: opening one
// long list through the screens as a user does, then scrolling it from end to
// end a step each frame. Each function here is sent to the page as its source
// text, so it reaches nothing outside itself.

/**
 * Opens the list `name` of the server `id` and scrolls it: `{ rows, frames,
 * p95, longest, costP95, costLongest, handlers, layout, painting }` (the last
 * three a frame's parts on average). A frame's gap is the time from one
 * frame to the next; its cost is the time from the frame's start until the
 * page has drawn it and can run a task again (what a display that paces the
 * frames, as the window's does, leaves of the frame's own work).
 */
export function openAndScroll([name, id, folder]) {
  const frame = () => new Promise((done) => requestAnimationFrame(done));
  const within = async (what, find, ms = 60_000) => {
    const until = performance.now() + ms;
    for (;;) {
      const found = find();
      if (found) return found;
      if (performance.now() > until) throw new Error(`${name}: no ${what}`);
      await new Promise((done) => setTimeout(done, 20));
    }
  };
  const click = async (what, selector) => (await within(what, () => document.querySelector(selector))).click();
  const tab = (which) => click(`the ${which} tab`, `[role='tab'][data-tab='${which}']`);
  const typed = (input, text) => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  };
  const count = (selector) => document.querySelectorAll(selector).length;
  const scroller = (row) => {
    for (let el = row.parentElement; el; el = el.parentElement) {
      const style = getComputedStyle(el);
      if (/(auto|scroll)/.test(style.overflowY) && el.scrollHeight > el.clientHeight + 1) return el;
    }
    throw new Error(`${name}: its rows do not scroll`);
  };

  const lists = {
    // none of the app's lists: a plain scroller of 10,000 lines of text laid
    // over the workspace, drawn once and never changed, the floor of what a
    // scroll costs the engine there
    async bare() {
      const area = document.querySelector("main.workspace").getBoundingClientRect();
      const box = document.createElement("div");
      box.className = "bench-bare";
      box.style.cssText = `position:fixed;left:${area.left}px;top:${area.top}px;width:${area.width}px;height:${area.height}px;`
        + "overflow-y:auto;z-index:1000;background:var(--bg, #fff);font:13px monospace;line-height:20px";
      box.textContent = Array.from({ length: 10_000 }, (_, i) => `line ${i}: a plain line of text as long as a console line tends to be`).join("\n");
      box.style.whiteSpace = "pre";
      document.body.append(box);
      return { box, rows: "10000 lines", done: () => box.remove() };
    },
    // the folder of 10,000 entries, every page asked for ("더 보기")
    async files() {
      await tab("files");
      await click("the big folder", '.file-row[data-path="big"] .file-open');
      await within("the folder's first page", () => document.querySelector('.file-row[data-path^="big/"]'));
      for (;;) {
        const more = document.querySelector(".file-list .more");
        if (!more) break;
        if (!more.disabled) more.click();
        await new Promise((done) => setTimeout(done, 5));
      }
      return { box: document.querySelector(".file-list"), rows: document.querySelector(".path-bar .total")?.textContent ?? "" };
    },
    async catalog() {
      await tab("addons");
      (await within("the catalog's button", () => [...document.querySelectorAll(".content-tab .btn.primary")]
        .find((b) => b.textContent === "플러그인 추가"))).click();
      // the list keeps only the cards near the view in the page
      await within("1,000 cards", () => document.querySelector('.catalog-results .long-list[data-count="1000"] .catalog-card'));
      return { box: document.querySelector(".catalog-results"), rows: "1000 cards" };
    },
    async logs() {
      await tab("logs");
      const row = await within("log rows", () => count(".console-output [data-index]") > 20 && document.querySelector(".console-output"));
      return { box: row, rows: `${count(".console-output [data-index]")} drawn`, fromEnd: true };
    },
    async console() {
      await tab("console");
      const row = await within("console rows", () => count(".console-output [data-index]") > 20 && document.querySelector(".console-output"));
      return { box: row, rows: `${count(".console-output [data-index]")} drawn`, fromEnd: true };
    },
    async players() {
      await tab("players");
      const row = await within("1,000 players", () => document.querySelector('.long-list[data-count="1000"] .player-row'));
      return { box: scroller(row), rows: "1000 players" };
    },
    // this computer's side of the transfer screen, in the folder of 10,000 entries
    async transfers() {
      // from the server's view, back to the list, whose side bar offers it
      document.querySelector(".sidebar .server-block .nav-item")?.click();
      (await within("the transfer screen's button", () => [...document.querySelectorAll(".sidebar .nav-item")]
        .find((b) => b.querySelector(".label")?.textContent === "SFTP"))).click();
      const pane = await within("the left pane", () => document.querySelector('[data-pane="left"]'));
      (await within("the path's pencil", () => pane.querySelector(".pane-path .crumbs .icon-button"))).click();
      const field = await within("the path field", () => pane.querySelector(".path-field"));
      typed(field, folder);
      field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
      await within("10,000 entries", () => /10[,.]?000/.test(pane.querySelector(".pane-foot")?.textContent ?? ""));
      return { box: pane.querySelector(".pane-list"), rows: pane.querySelector(".pane-foot span")?.textContent ?? "" };
    },
  };

  return (async () => {
    const { box, rows, fromEnd, done: cleanUp } = await lists[name]();
    // a list that follows its newest line first comes to rest at its end
    for (let still = 0, i = 0; still < 3 && i < 600; i++) {
      const before = box.scrollTop;
      await frame();
      still = box.scrollTop === before ? still + 1 : 0;
    }
    const step = 120;
    const gaps = [];
    const costs = [];
    // a frame's parts: the list's own scroll handlers (from the frame's first
    // scroll event until this callback), the layout of what they changed (which
    // reading the box's place here does), and what remains after the callback:
    // painting and handing the picture over
    const parts = { handlers: [], layout: [], painting: [] };
    let scrolled = 0;
    const onScroll = () => (scrolled ||= performance.now());
    document.addEventListener("scroll", onScroll, { capture: true, passive: true });
    const channel = new MessageChannel();
    let began = 0;
    let left = 0;
    channel.port1.onmessage = () => {
      const now = performance.now();
      costs.push(now - began);
      parts.painting.push(now - left);
    };
    await new Promise((done) => {
      let last = 0;
      const next = (at) => {
        const entered = performance.now();
        if (last) gaps.push(at - last);
        last = at;
        began = at;
        parts.handlers.push(scrolled ? entered - scrolled : 0);
        scrolled = 0;
        channel.port2.postMessage(0);
        const end = fromEnd ? box.scrollTop <= 0 : box.scrollTop + box.clientHeight >= box.scrollHeight - 1;
        parts.layout.push(performance.now() - entered);
        if (end || gaps.length >= 600) {
          left = performance.now();
          return setTimeout(done, 50);
        }
        // a wheel first, as a user's scroll is, so a list that follows its end lets go
        box.dispatchEvent(new WheelEvent("wheel", { deltaY: fromEnd ? -step : step, bubbles: true }));
        box.scrollTop += fromEnd ? -step : step;
        left = performance.now();
        requestAnimationFrame(next);
      };
      requestAnimationFrame(next);
    });
    channel.port1.close();
    document.removeEventListener("scroll", onScroll, { capture: true });
    cleanUp?.();
    const order = (list) => [...list].sort((a, b) => a - b);
    const g = order(gaps);
    const c = order(costs);
    const at95 = (list) => list[Math.floor(list.length * 0.95)] ?? 0;
    const mean = (list) => list.reduce((sum, x) => sum + x, 0) / Math.max(1, list.length);
    return { rows, frames: g.length, p95: at95(g), longest: g[g.length - 1] ?? 0, costP95: at95(c), costLongest: c[c.length - 1] ?? 0,
      handlers: mean(parts.handlers), layout: mean(parts.layout), painting: mean(parts.painting) };
  })();
}
