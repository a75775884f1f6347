// A page knows a newer build is served by the entry script the page served now names.
import { afterEach, describe, expect, it } from "vitest";
import { entryOf, newerVersionServed } from "./newerVersion";

afterEach(() => document.head.replaceChildren());

describe("a newer version", () => {
  it.each([
    ['<script type="module" crossorigin src="/assets/index-AbCd1234.js"></script>', "/assets/index-AbCd1234.js"],
    ['<script src="/assets/index-AbCd1234.js" type="module"></script>', "/assets/index-AbCd1234.js"],
    ['<script src="/other.js"></script><p>no module</p>', ""],
  ])("the entry of %s", (html, entry) => expect(entryOf(html)).toBe(entry));

  it("is served when the page names another entry than this page's, and not for the same one or a failed fetch", async () => {
    const own = document.createElement("script");
    own.type = "module";
    own.src = "/assets/index-AbCd1234.js";
    document.head.append(own);
    const served = (entry: string) => async () => `<html><head><script type="module" crossorigin src="${entry}"></script></head></html>`;
    expect(await newerVersionServed(served("/assets/index-ZzZz9999.js"))).toBe(true);
    expect(await newerVersionServed(served("/assets/index-AbCd1234.js"))).toBe(false);
    expect(await newerVersionServed(() => Promise.reject(new TypeError("Failed to fetch")))).toBe(false);
    expect(await newerVersionServed(async () => "<html>a proxy's page</html>")).toBe(false);
  });
});
