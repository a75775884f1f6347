/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import { availableParallelism } from "node:os";

// Every engine that shows the page reads WOFF2, so the WOFF fallbacks of the
// font packages would only double the program's size.
function woff2Only(): Plugin {
  return {
    name: "woff2-only",
    enforce: "pre",
    transform(code, id) {
      if (!/@fontsource.*\.css$/.test(id)) return null;
      return code.replace(/,\s*url\([^)]*\.woff\)\s*format\(['"]woff['"]\)/g, "");
    },
  };
}

export default defineConfig({
  base: "/",
  plugins: [woff2Only(), react()],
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
