import { configure } from "@testing-library/react";

// A screen's code comes when it is first shown; on a busy two-core machine
// that takes seconds, where the library's default wait is one.
configure({ asyncUtilTimeout: 15_000 });

// jsdom lacks a few browser pieces the screens touch.
if (!globalThis.matchMedia) {
  globalThis.matchMedia = ((query: string) => ({
    matches: false,
    media: query,
    onchange: null,
    addEventListener() {},
    removeEventListener() {},
    addListener() {},
    removeListener() {},
    dispatchEvent: () => false,
  })) as unknown as typeof globalThis.matchMedia;
}

// No canvas here: say so as a browser without one does (null), where jsdom
// prints a stack for every terminal that asks.
HTMLCanvasElement.prototype.getContext = (() => null) as typeof HTMLCanvasElement.prototype.getContext;
