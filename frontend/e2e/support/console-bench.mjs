// The console bench page, built with the app's own console modules, and a
// tiny static server for it. Used by the end-to-end run (which reports the
// figure) and by bench/console_render.sh (which holds it to its target).
import { existsSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { dirname, extname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import react from "@vitejs/plugin-react";

const here = dirname(fileURLToPath(import.meta.url));

export async function buildBench(out) {
  await build({
    configFile: false,
    root: join(here, "..", "console-bench"),
    base: "./",
    logLevel: "warn",
    plugins: [react()],
    build: { outDir: out, emptyOutDir: true, assetsInlineLimit: 0 },
  });
  return out;
}

export function serveFolder(folder) {
  const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2", ".svg": "image/svg+xml" };
  const server = createServer((request, response) => {
    const path = join(folder, decodeURIComponent(new URL(request.url, "http://x").pathname));
    if (!path.startsWith(folder) || !existsSync(path) || path.endsWith("/")) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "content-type": types[extname(path)] ?? "application/octet-stream" }).end(readFileSync(path));
  });
  return new Promise((done) => server.listen(0, "127.0.0.1", () => done(server)));
}

/** Measures on a page of the browser context; the figures and their line. */
export async function measureConsoleAppend(context, folder) {
  const server = await serveFolder(folder);
  try {
    const bench = await context.newPage();
    await bench.goto(`http://127.0.0.1:${server.address().port}/index.html`);
    await bench.waitForFunction(() => typeof window.measureConsoleAppend === "function");
    const f = await bench.evaluate(() => window.measureConsoleAppend());
    await bench.close();
    const ms = (v) => `${v.toFixed(2)} ms`;
    const line =
      `console append, 500 lines onto ${f.rowsBefore}: store ${ms(f.storeMedianMs)} median (${ms(f.storeMaxMs)} max); ` +
      `store and list drawn ${ms(f.drawnMedianMs)} median (${ms(f.drawnMaxMs)} max); ` +
      `5,000 lines in batches: longest frame ${ms(f.streamLongestFrameMs)}`;
    return { f, line };
  } finally {
    server.close();
  }
}
