import { describe, expect, it } from "vitest";
import { sanitizeHtml } from "./sanitize";

describe("the page sanitiser", () => {
  it.each([
    ["a script", "<p>hi</p><script>window.hit = 1</script>", "<p>hi</p>"],
    ["an onerror handler", '<img src="x" onerror="window.hit = 1">', "<img>"],
    ["a javascript: link", '<a href="javascript:window.hit=1">go</a>', '<a rel="noopener noreferrer">go</a>'],
    ["a frame and a form", '<iframe src="https://e.x"></iframe><form action="/x"><input name="a"></form>ok', "ok"],
    ["styles", '<p style="position:fixed">a</p><style>p{}</style>', "<p>a</p>"],
    ["an http picture", '<img src="http://e.x/a.png">', "<img>"],
  ])("removes %s", (_, html, clean) => expect(sanitizeHtml(html)).toBe(clean));

  it("keeps https pictures, data pictures and web links", () => {
    expect(sanitizeHtml('<img src="https://cdn.x/a.png" alt="a">')).toBe('<img src="https://cdn.x/a.png" alt="a">');
    expect(sanitizeHtml('<img src="data:image/png;base64,AAAA">')).toBe('<img src="data:image/png;base64,AAAA">');
    expect(sanitizeHtml('<a href="https://modrinth.com/x" target="_top">x</a>')).toBe('<a href="https://modrinth.com/x" rel="noopener noreferrer">x</a>');
  });

  it("runs nothing while cleaning", () => {
    (window as unknown as { hit?: number }).hit = 0;
    const holder = document.createElement("div");
    holder.innerHTML = sanitizeHtml('<img src=x onerror="window.hit=1"><svg onload="window.hit=1"></svg>');
    document.body.appendChild(holder);
    expect((window as unknown as { hit?: number }).hit).toBe(0);
    holder.remove();
  });
});
