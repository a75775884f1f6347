// What the style sheets give each theme, read through the computed styles.
import { readdirSync, readFileSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

const SHEETS = ["src/styles/app.css", "src/styles/shared.css", "src/settings/settings.css", "src/monitor/monitor.css", "src/create/create.css"];
const SOFT = "0 8px 24px -20px #00000057, 0 1px 2px #0000000f";
const RING = "0 1px 2px #00000014, inset 0 0 0 1px #d9d9d9";

let styles: HTMLStyleElement[] = [];
beforeAll(() => {
  styles = SHEETS.map((file) => {
    const style = document.createElement("style");
    style.textContent = readFileSync(file, "utf8");
    document.head.append(style);
    return style;
  });
  document.body.innerHTML = `
    <div class="server-card"></div>
    <div class="settings-screen"><div class="settings-row"></div></div>
    <div class="monitor"><figure class="trend-chart"></figure></div>
    <div class="sheet middle modal-create"></div>
    <div class="sheet middle other-sheet"></div>
    <nav class="sidebar">
      <span class="core-mark"></span><img class="server-icon" alt="">
      <button class="nav-item active"></button><button class="nav-item idle"></button>
    </nav>
    <span class="core-mark outside"></span>`;
});
afterAll(() => {
  for (const style of styles) style.remove();
  document.body.innerHTML = "";
  delete document.documentElement.dataset.theme;
});

const look = (selector: string, theme: string) => {
  document.documentElement.dataset.theme = theme;
  const style = getComputedStyle(document.querySelector(selector)!);
  return { shadow: style.boxShadow, background: style.backgroundColor };
};

describe("the light theme's refinements", () => {
  it.each([".server-card", ".settings-row", ".trend-chart", ".modal-create"])("%s gets the soft shadow in light only", (selector) => {
    expect(look(selector, "light").shadow).toBe(SOFT);
    expect(look(selector, "dark").shadow).not.toBe(SOFT);
    expect(look(selector, "oled").shadow).not.toBe(SOFT);
  });

  it("leaves other sheets their deep shadow", () => {
    expect(look(".other-sheet", "light").shadow).toBe("var(--shadow-lg)");
  });

  it.each([".sidebar .core-mark", ".sidebar .server-icon", ".nav-item.active"])("%s sits on white with a hairline ring in light only", (selector) => {
    expect(look(selector, "light")).toEqual({ shadow: RING, background: "rgb(255, 255, 255)" });
    expect(look(selector, "dark").shadow).not.toBe(RING);
  });

  it.each([".nav-item.idle", ".core-mark.outside"])("%s gets no ring", (selector) => {
    expect(look(selector, "light").shadow).not.toBe(RING);
  });
});

describe("keyboard focus", () => {
  // every style sheet of the front end, parsed on its own
  const rules = readdirSync("src", { recursive: true, encoding: "utf8" })
    .filter((file) => file.endsWith(".css"))
    .flatMap((file) => {
      const style = document.createElement("style");
      style.textContent = readFileSync(`src/${file}`, "utf8");
      document.head.append(style);
      const found = [...style.sheet!.cssRules].filter((r): r is CSSStyleRule => r instanceof CSSStyleRule);
      style.remove();
      return found.map((rule) => ({ file, rule }));
    })
    .map(({ file, rule }) => ({ file, selector: rule.selectorText, outline: rule.style.getPropertyValue("outline"), offset: rule.style.getPropertyValue("outline-offset") }))
    .filter(({ selector, outline }) => selector.includes(":focus-visible") && outline && outline !== "none");

  // rings drawn inside scroll boxes (a negative offset) keep their own softer line
  it("draws the ring outside an element as 2px of --text-2, 2px off", () => {
    const outside = rules.filter(({ offset }) => !offset.startsWith("-"));
    expect(outside.length).toBeGreaterThan(1);
    for (const ring of outside) expect(ring).toEqual({ ...ring, outline: "2px solid var(--text-2)", offset: "2px" });
  });
});
