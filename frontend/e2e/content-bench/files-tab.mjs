// What the files-tab benches run inside the page, on either road.

/**
 * Opens the folder, presses "더 보기" as soon as it can be pressed until the
 * whole folder is in, then sorts by name downwards: the time until the last
 * entry comes first, and the folder's count as the tab shows it. Pressed in
 * the page, at the change of the page that allows it, so that neither the
 * driver's round trips nor a polling delay of its own count as the page's time.
 */
export function loadAllAndSort(last) {
  return new Promise((done, fail) => {
    const t0 = performance.now();
    let sorted = false;
    let finished = false;
    const end = (settle) => {
      finished = true;
      watch.disconnect();
      clearTimeout(limit);
      settle();
    };
    const step = () => {
      if (finished) return;
      const list = document.querySelector(".file-list");
      const first = list?.querySelector(".file-row")?.getAttribute("data-path") ?? "";
      if (sorted && first === last) {
        const took = Math.round(performance.now() - t0);
        return end(() => done({ took, shown: document.querySelector(".path-bar .total")?.textContent ?? "" }));
      }
      const sort = document.querySelector(".file-header .sort-name");
      if (!sorted && first.startsWith("big/")) {
        const more = list.querySelector(".more");
        if (sort && !sort.disabled && !more) {
          sort.click();
          sorted = true;
        } else if (more && !more.disabled) more.click();
      }
    };
    const watch = new MutationObserver(step);
    watch.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    const limit = setTimeout(() => end(() => fail(new Error("the folder never came in whole"))), 120_000);
    document.querySelector('.file-row[data-path="big"] .file-open').click();
    step();
  });
}
