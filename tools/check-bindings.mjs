// Fails when frontend/src/bindings.ts is not what the program writes now.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const program = join(process.env.BUILD_DIR ?? join(root, "build"), "ostrivelkane");
const dir = mkdtempSync(join(tmpdir(), "bindings-"));
try {
  const fresh = join(dir, "bindings.ts");
  execFileSync(program, ["--export-bindings", fresh], { stdio: "inherit" });
  const committed = readFileSync(join(root, "frontend/src/bindings.ts"), "utf8");
  if (readFileSync(fresh, "utf8") !== committed) {
    console.error("frontend/src/bindings.ts is out of date: run ./x bindings and commit it");
    process.exit(1);
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
