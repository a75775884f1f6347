// Project pages and changelogs come as HTML from outside; they are cleaned
// again here before they reach the page: no scripts, handlers, frames, forms
// or styles, pictures only from https: or data:, links only to http(s).
import createDOMPurify, { type DOMPurify } from "dompurify";
import { isOutsideAddress, openOutside } from "../../shell/outside";

let purifier: DOMPurify | null = null;

function instance(): DOMPurify {
  if (purifier) return purifier;
  const own = createDOMPurify(window);
  own.addHook("uponSanitizeAttribute", (node, data) => {
    const value = data.attrValue.trim();
    if (data.attrName === "src" && node.nodeName === "IMG" && !/^(https:|data:image\/)/i.test(value)) data.keepAttr = false;
    if (data.attrName === "href" && !/^https?:/i.test(value)) data.keepAttr = false;
  });
  own.addHook("afterSanitizeAttributes", (node) => {
    if (node.nodeName === "A") {
      node.setAttribute("rel", "noopener noreferrer");
      node.removeAttribute("target");
    }
  });
  purifier = own;
  return own;
}

export function sanitizeHtml(html: string): string {
  return instance().sanitize(html, {
    FORBID_TAGS: ["script", "style", "iframe", "frame", "frameset", "object", "embed", "form", "input", "button", "textarea", "select", "link", "meta", "base"],
    FORBID_ATTR: ["style", "srcset", "formaction", "action"],
    ALLOW_DATA_ATTR: false,
  });
}

/** Links of a cleaned page open outside the view. */
export { openOutside };

/** The click handler of a container of cleaned HTML: links never navigate the view. */
export function keepLinksOutside(event: { target: EventTarget | null; preventDefault(): void }): void {
  const link = (event.target as Element | null)?.closest?.("a[href]");
  if (!link) return;
  event.preventDefault();
  // a link within the page (an anchor) leads nowhere here
  const href = link.getAttribute("href") ?? "";
  if (isOutsideAddress(href)) openOutside(href);
}
