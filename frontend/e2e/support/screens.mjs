// A screen's picture checked two ways: every named region is drawn and holds
// something, and the whole picture matches its approved one in e2e/screens
// (UPDATE_SCREENS=1, or a missing picture, writes it anew).
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import pixelmatch from "pixelmatch";
import { PNG } from "pngjs";
import { crop, pictureContent } from "./files.mjs";

const approved = resolve(dirname(fileURLToPath(import.meta.url)), "..", "screens");

function decode(png) {
  const { width, height, data } = PNG.sync.read(png);
  return { width, height, rgba: data };
}

/**
 * `regions`: what -> selector; `mask`: selectors of texts that differ between
 * runs; `hide`: selectors left out of the picture (notices that come and go);
 * `collapse`: selectors taken out of the layout, for a volatile part whose
 * mere presence changes the size of the masked box around it.
 */
export async function checkScreen(page, name, regions, { artifacts, mask = [], hide = [], collapse = [] }) {
  // the page's own faces come after its first screen, and the pieces of them
  // a screen's letters ask for at its layout: the picture is of them
  await page.waitForFunction(() => document.documentElement.dataset.fonts === "in", null, { timeout: 30_000 });
  await page.evaluate(() => new Promise((drawn) => requestAnimationFrame(drawn)).then(() => document.fonts.ready));
  await page.mouse.move(0, 899);
  await page.waitForTimeout(150);
  const rules = [
    hide.length ? `${hide.join(", ")} { visibility: hidden !important; }` : "",
    collapse.length ? `${collapse.join(", ")} { display: none !important; }` : "",
  ].join("");
  const style = rules || undefined;
  const png = await page.screenshot({ animations: "disabled", caret: "hide", mask: mask.map((m) => page.locator(m)), style });
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(join(artifacts, `${name}.png`), png);
  const picture = decode(png);
  for (const [what, selector] of Object.entries(regions)) {
    const box = await page.locator(selector).first().boundingBox();
    assert.ok(box && box.width > 0 && box.height > 0, `${name}: the ${what} (${selector}) is drawn`);
    const x = Math.max(0, Math.floor(box.x));
    const y = Math.max(0, Math.floor(box.y));
    const width = Math.min(picture.width - x, Math.ceil(box.width));
    const height = Math.min(picture.height - y, Math.ceil(box.height));
    const content = pictureContent(crop(picture, { x, y, width, height }));
    assert.ok(content.colours >= 16 && content.otherShare >= 0.01, `${name}: the ${what} looks blank: ${JSON.stringify(content)}`);
  }
  const file = join(approved, `${name}.png`);
  if (process.env.UPDATE_SCREENS === "1" || !existsSync(file)) {
    mkdirSync(approved, { recursive: true });
    writeFileSync(file, png);
    console.log(`approved picture written: ${file}`);
    return;
  }
  const was = readFileSync(file);
  // the same bytes are the same pixels: nothing to decode or compare
  if (png.equals(was)) return;
  const expected = decode(was);
  assert.deepEqual([picture.width, picture.height], [expected.width, expected.height], `${name}: picture size`);
  const diff = new PNG({ width: picture.width, height: picture.height });
  const differing = pixelmatch(picture.rgba, expected.rgba, diff.data, picture.width, picture.height, { threshold: 0.1 });
  const share = differing / (picture.width * picture.height);
  if (share > 0.005) writeFileSync(join(artifacts, `${name}.diff.png`), PNG.sync.write(diff));
  assert.ok(share <= 0.005, `${name}: ${(share * 100).toFixed(2)} % of the pixels differ from the approved picture`);
}
