// A phone user reaches a screen only by tapping: each entry of the bottom bar,
// and each tab of every server named, must be in sight, on top where a finger
// lands, and open what it names without the page scrolling sideways.
import { join } from "node:path";
import { sightOf } from "./sight.mjs";

async function reachable(locator) {
  const { inside, reached } = await sightOf(locator);
  return inside && reached;
}

const sideways = (page) => page.evaluate(() => document.documentElement.scrollWidth > document.documentElement.clientWidth + 1);

/**
 * From the server list: taps every entry of the bar, then opens each server
 * by its card and taps every tab. Gives the bar's entries and what missed,
 * one line each; a picture of each miss goes to `artifacts` when given.
 */
export async function tapThroughTheBar(page, servers, { artifacts } = {}) {
  const missed = [];
  const tap = async (entry, what) => {
    await entry.scrollIntoViewIfNeeded();
    if (!(await reachable(entry))) {
      if (artifacts) await page.screenshot({ path: join(artifacts, `unreached-${what.replace(/\W+/g, "-")}.png`) });
      missed.push(`${what}: not in sight or covered`);
      return false;
    }
    await entry.click();
    return true;
  };
  const opened = async (target, what) => {
    try {
      await target.waitFor({ timeout: 3_000 });
    } catch {
      missed.push(`${what}: a tap opened nothing`);
    }
    if (await sideways(page)) missed.push(`${what}: scrolls sideways`);
  };

  const bar = page.locator(".sidebar :is(.nav-main, .sidebar-footer) > .nav-item:visible");
  const entries = await bar.locator(".label").allTextContents();
  for (const [i, name] of entries.entries()) {
    if (await tap(bar.nth(i), name)) await opened(page.locator(".sidebar .nav-item.active .label").getByText(name, { exact: true }), name);
    await page.keyboard.press("Escape");
    await bar.first().click();
    await page.locator(".home").waitFor();
  }

  const places = page.locator(".place-tabs [role=tab]");
  const chosenPlace = await places.evaluateAll((all) => all.findIndex((el) => el.getAttribute("aria-selected") === "true"));
  for (const server of servers) {
    const card = page.locator(".server-card", { hasText: server }).locator(".card-main").first();
    // a server of another place is on its own tab of the list
    for (const place of await places.all()) {
      if (await card.count()) break;
      await place.click();
    }
    if (!(await tap(card, `${server}'s card`))) continue;
    const tabs = page.locator('.sidebar [role="tablist"] > [role="tab"]');
    await tabs.first().waitFor();
    for (const id of await tabs.evaluateAll((all) => all.map((el) => el.dataset.tab))) {
      const tab = page.locator(`.sidebar [role="tablist"] > [data-tab="${id}"]`);
      if (await tap(tab, `${server} ${id}`)) await opened(page.locator(`.sidebar [role="tablist"] > [data-tab="${id}"][aria-selected="true"]`), `${server} ${id}`);
    }
    await page.locator(".sidebar .server-block .nav-item").first().click();
    await page.locator(".home").waitFor();
  }
  // the list is left on the place it showed
  if (chosenPlace >= 0) await places.nth(chosenPlace).click();
  return { entries, missed };
}
