// A page's picture against its approved one under e2e/screens/: written
// there when it is missing (or UPDATE_SCREENS=1), else compared pixel by
// pixel; the differing share comes back and a diff picture is left beside
// the artifacts when it is above the allowance.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import pixelmatch from "pixelmatch";
import { PNG } from "pngjs";

export const ALLOWED_SHARE = 0.005;

export function differingShare(png, name, approvedDir, artifacts) {
  const file = join(approvedDir, `${name}.png`);
  if (process.env.UPDATE_SCREENS === "1" || !existsSync(file)) {
    mkdirSync(approvedDir, { recursive: true });
    writeFileSync(file, png);
    console.log(`approved picture written: ${file}`);
    return 0;
  }
  const approved = readFileSync(file);
  // the same bytes are the same pixels: nothing to decode or compare
  if (png.equals(approved)) return 0;
  const now = PNG.sync.read(png);
  const was = PNG.sync.read(approved);
  if (now.width !== was.width || now.height !== was.height) return 1;
  const diff = new PNG({ width: now.width, height: now.height });
  const share = pixelmatch(now.data, was.data, diff.data, now.width, now.height, { threshold: 0.1 }) / (now.width * now.height);
  if (share > ALLOWED_SHARE) writeFileSync(join(artifacts, `${name}.diff.png`), PNG.sync.write(diff));
  return share;
}
