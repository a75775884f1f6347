// The theme follows the system's light or dark preference only while "system" is chosen.
import { afterEach, describe, expect, it, vi } from "vitest";
import { applyTheme, followSystemTheme, readStoredTheme, type ThemeChoice } from "./theme";

/** A system preference that can be switched; listeners hear each switch. */
function fakeSystem(light: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    get matches() {
      return light;
    },
    addEventListener: (_: string, f: () => void) => listeners.add(f),
    removeEventListener: (_: string, f: () => void) => listeners.delete(f),
  };
  vi.stubGlobal("matchMedia", () => query);
  return {
    listeners,
    switchTo(next: boolean) {
      light = next;
      for (const f of [...listeners]) f();
    },
  };
}

afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
});

const applied = () => document.documentElement.dataset.theme;

describe("following the system", () => {
  it.each<[ThemeChoice, string]>([
    ["system", "light"],
    ["dark", "dark"],
    ["oled", "oled"],
  ])("with %s chosen, the system turning light shows %s", (choice, shown) => {
    const system = fakeSystem(false);
    applyTheme(choice);
    const stop = followSystemTheme();
    system.switchTo(true);
    expect(applied()).toBe(shown);
    stop();
  });

  it("turns back to dark with the system, and stops hearing once stopped", () => {
    const system = fakeSystem(true);
    applyTheme("system");
    expect(applied()).toBe("light");
    const stop = followSystemTheme();
    system.switchTo(false);
    expect(applied()).toBe("dark");
    stop();
    expect(system.listeners.size).toBe(0);
    system.switchTo(true);
    expect(applied()).toBe("dark");
  });

  it("follows the choice made in this page even when the storage refused it", () => {
    const system = fakeSystem(false);
    const refusing = { getItem: () => null, setItem: () => { throw new Error("full"); }, removeItem() {} } as unknown as Storage;
    applyTheme("system", refusing);
    expect(readStoredTheme(refusing)).toBe("dark");
    const stop = followSystemTheme();
    system.switchTo(true);
    expect(applied()).toBe("light");
    stop();
  });
});

describe("the stored choice", () => {
  it("reads anything outside the four as dark, and applying writes the choice back", () => {
    localStorage.setItem("ostrivelkane-theme", "sepia");
    expect(readStoredTheme()).toBe("dark");
    applyTheme(readStoredTheme());
    expect(localStorage.getItem("ostrivelkane-theme")).toBe("dark");
  });
});
