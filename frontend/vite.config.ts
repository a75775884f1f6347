/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import { availableParallelism } from "node:os";

// Hangul: its jamo, compatibility jamo, extended jamo and syllables
const HANGUL: [number, number][] = [[0x1100, 0x11ff], [0x3130, 0x318f], [0xa960, 0xa97f], [0xac00, 0xd7ff]];

/** Whether a face's unicode-range ("U+ac00-ac0b,U+ac10") holds any Hangul. */
export function holdsHangul(range: string): boolean {
  return range.split(",").some((piece) => {
    const [from, to = from] = piece.trim().replace(/^U\+/i, "").split("-").map((n) => parseInt(n, 16));
    return HANGUL.some(([a, b]) => from <= b && to >= a);
  });
}

// Every engine that shows the page reads WOFF2, so the WOFF fallbacks of the
// font packages would only double the program's size. Of Noto Sans KR only
// the pieces holding Hangul are kept: Inter draws Latin letters before it,
// and its Hanja pieces would triple the program's fonts for a glyph here and
// there that the system's faces draw.
function fontFiles(): Plugin {
  return {
    name: "font-files",
    enforce: "pre",
    transform(code, id) {
      if (!/@fontsource.*\.css$/.test(id)) return null;
      const woff2 = code.replace(/,\s*url\([^)]*\.woff\)\s*format\(['"]woff['"]\)/g, "");
      if (!/noto-sans-kr/.test(id)) return woff2;
      return woff2.replace(/(?:\/\*[^*]*\*\/\s*)?@font-face\s*{[^}]*}\s*/g, (face) => {
        const range = /unicode-range:\s*([^;}]+)/.exec(face)?.[1];
        return range && holdsHangul(range) ? face : "";
      });
    },
  };
}

export default defineConfig({
  base: "/",
  plugins: [fontFiles(), react()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // the window and the web server both read plain files; no inline data URLs
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 1024,
    rollupOptions: {
      output: {
        // React's renderer travels beside the screens, in a chunk of its own
        manualChunks: (id) => (/[\\/]node_modules[\\/](react-dom|scheduler)[\\/]/.test(id) ? "react-dom" : undefined),
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/test-setup.ts"],
    // the first test of a file loads the screens' modules, which takes seconds
    // on a busy two-core machine
    testTimeout: 60_000,
    // a file's tests mostly wait on its page and timers: one worker a core,
    // where the default leaves a two-core machine one in all
    maxWorkers: Math.max(2, availableParallelism() - 1),
  },
});
