// Every text a screen hands to the translation call has its Korean and English
// entry, so an English page shows no Hangul of its own.
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import en from "./locales/en.json";
import ko from "./locales/ko.json";

const root = join(__dirname, "..");
function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const path = join(dir, e.name);
    if (e.isDirectory()) return sources(path);
    return /\.tsx?$/.test(e.name) && !/\.test\.tsx?$/.test(e.name) ? [path] : [];
  });
}

const used = new Set<string>();
for (const file of sources(root)) {
  for (const m of readFileSync(file, "utf8").matchAll(/\b(?:translate|translateNamed|msg)\(\s*("(?:[^"\\]|\\.)*")/g)) {
    used.add(JSON.parse(m[1]) as string);
  }
}

const hangul = /[\u3131-\u318e\uac00-\ud7a3]/;
const enTable = en as Record<string, string>;
const koTable = ko as Record<string, string>;

describe("dictionaries", () => {
  it("hold every text the screens translate", () => {
    expect(used.size).toBeGreaterThan(100);
    expect([...used].filter((t) => !(t in enTable))).toEqual([]);
    expect([...used].filter((t) => !(t in koTable))).toEqual([]);
  });

  it("English has no Hangul and keeps every placeholder of its key", () => {
    expect(Object.entries(enTable).filter(([, v]) => hangul.test(v))).toEqual([]);
    const names = (s: string) => [...new Set(s.match(/\{(\d+|total|running)\b/g) ?? [])].sort().join();
    const source = (k: string) => (k.includes(".") && !hangul.test(k) ? koTable[k] : k);
    expect(Object.keys(enTable).filter((k) => k !== "$language" && source(k) && names(source(k)) !== names(enTable[k]))).toEqual([]);
  });

  it("Korean maps each Korean text to itself, but for the rewordings it names", () => {
    // the host of an SSH server need not run Ubuntu
    const reworded = { "우분투 PATH의 java": "원격 PATH의 java" };
    expect(Object.entries(koTable).filter(([k, v]) => hangul.test(k) && k !== v)).toEqual(Object.entries(reworded));
    expect(koTable.$language).toBe("한국어");
    expect(enTable.$language).toBe("English");
  });

  it("gives a word that two screens use in different senses a key of its own in each", () => {
    // [key, Korean, English]: the tasks screen and the add-ons column, a change and a rename, a delete button and a deletion's time
    const senses = [
      ["작업", "작업", "Tasks"],
      ["addons.column.actions", "작업", "Actions"],
      ["변경", "변경", "Change"],
      ["files.rename.confirm", "변경", "Rename"],
      ["{0} 삭제", "{0} 삭제", "Delete {0}"],
      ["trash.deletedAgo", "{0} 삭제", "Deleted {0}"],
    ];
    expect(senses.map(([k]) => [k, koTable[k], enTable[k]])).toEqual(senses);
    for (const key of ["addons.column.actions", "files.rename.confirm", "trash.deletedAgo"]) expect(used).toContain(key);
  });
});
