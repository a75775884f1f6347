// Where the end-to-end files find the build, the front end and Chromium.
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
export const frontend = resolve(here, "..", "..");
export const root = resolve(frontend, "..");
export const buildDir = resolve(process.env.BUILD_DIR ?? join(root, "build"));
export const tool = join(buildDir, "ostrivelkane-call");
export const httpsFake = join(buildDir, "ov-https-fake");
export const fakeJava = join(buildDir, "fake-java");
export const dist = join(frontend, "dist");
export const artifacts = resolve(process.env.E2E_ARTIFACTS ?? join(buildDir, "e2e-artifacts"));
export const chromiumPath = process.env.CHROMIUM ?? "/usr/bin/chromium";
