// The final pass beside its screen sweeps (final-pass-screens-*.test.mjs): the
// checks that reach a screen as a user does, at a phone's width, with the
// keyboard or in a form, in a world of their own.
import AxeBuilder from "@axe-core/playwright";
import assert from "node:assert/strict";
import { readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { LAPTOP, NARROW, WIDE, artifacts, barFaults, home, host, inLanguage, openEditor, openServer, page, ready, server, setUp, sheet, tearDown } from "./support/final-pass.mjs";
import { composedJoins } from "./support/joins.mjs";
import { dist } from "./support/paths.mjs";
import { tapThroughTheBar } from "./support/phone.mjs";
import { waitFor } from "./support/processes.mjs";
import { assertInSight, sightOf } from "./support/sight.mjs";

describe("the final pass, screen by screen as a user reaches it", { skip: ready ? false : "needs the built program, the front end, sshd, python3 and Chromium", concurrency: false }, () => {
  before(setUp);
  after(tearDown);


  test("offline, the create sheet says beside its list that the publisher was out of reach, names no address and keeps Create in sight", async () => {
    for (const size of [WIDE, NARROW]) {
      await page.setViewportSize(size);
      await home();
      await page.locator(".topbar .btn.primary").click();
      const sheet = page.locator('[role="dialog"]');
      await sheet.locator(".core-cell", { hasText: "Paper" }).click();
      const note = sheet.locator('.version-failure[role="alert"]');
      await note.waitFor();
      const said = await note.innerText();
      assert.match(said, /(Paper 배포처에 연결하지 못했어요|Could not reach the Paper publisher)/);
      assert.doesNotMatch(said, /https?:|url|error sending|resolve|connect to/i);
      // nothing fetched before: no version is offered as if creating would work
      assert.equal(await sheet.locator(".version-pills [role=radio]").count(), 0);
      await assertInSight(sheet.locator(".create-actions .primary-button"), `the Create button at ${size.width}`);
      assert.equal(await page.locator(".notice.error").count(), 0);
      await page.keyboard.press("Escape");
      await sheet.waitFor({ state: "detached" });
    }
    await page.setViewportSize(WIDE);
  });

  test("in the code editor Tab indents; Escape and then Tab leaves it, as the status bar says while it has the keyboard", async () => {
    await openEditor();
    const code = page.locator(".cm-content");
    const inCode = () => page.evaluate(() => Boolean(document.activeElement?.closest(".cm-content")));
    await code.focus();
    const hint = page.locator(".editor-status .leave-hint");
    await hint.waitFor();
    await page.keyboard.press("Tab");
    assert.equal(await inCode(), true, "the first Tab indents");
    await page.locator(".editor-status .unsaved").waitFor();
    await page.keyboard.press("Escape");
    await page.keyboard.press("Tab");
    assert.equal(await inCode(), false, "Escape then Tab moves on");
    await hint.waitFor({ state: "detached" });
    // the indent is taken back: the file stays as the other checks expect it
    await page.locator(".editor-status").getByRole("button", { name: /^(되돌리기|Revert)$/ }).click();
    await page.locator(".editor-status .saved").waitFor();
    await home();
  });

  // the sweep opens the editor without giving it the keyboard, so the status
  // bar's hint and the save button's keys are checked here
  test("with the editor holding the keyboard, before and after a change, axe finds nothing serious at 1280 and 1920 in both languages", async () => {
    const found = [];
    try {
      for (const lang of ["ko", "en"]) {
        await inLanguage(lang);
        for (const size of [LAPTOP, { width: 1920, height: 1080 }]) {
          await page.setViewportSize(size);
          await openEditor();
          await page.locator(".cm-content").focus();
          await page.locator(".editor-status .leave-hint").waitFor();
          for (const state of ["focused", "changed"]) {
            if (state === "changed") {
              await page.keyboard.type("x");
              await page.locator(".editor-status .btn.primary kbd").waitFor();
            }
            const axe = await new AxeBuilder({ page }).withTags(["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"]).options({ resultTypes: ["violations"] }).analyze();
            for (const v of axe.violations.filter((v) => ["serious", "critical"].includes(v.impact)))
              found.push(`${lang} ${size.width} ${state}: ${v.id} at ${v.nodes.slice(0, 3).map((n) => n.target.join(" ")).join(" | ")}`);
          }
          // the change is taken back: the file stays as the other checks expect it
          await page.locator(".editor-status").getByRole("button", { name: /^(되돌리기|Revert)$/ }).click();
          await page.locator(".editor-status .saved").waitFor();
          await home();
        }
      }
    } finally {
      await page.setViewportSize(WIDE);
      await inLanguage("ko");
    }
    assert.deepEqual(found, []);
  });

  test("the English sweep finds a bad join planted in a card or a settings row, and passes the same texts well joined", async () => {
    await home();
    const cases = [
      ["settings-row", ["Back up now always packs everything", " ", "."], "a space before the stop"],
      ["server-card", ["Players", " ", "Checking"], "a capitalised word mid-sentence"],
      ["sheet-copy", ["it guesses which server it is", "and shows it."], "glued words"],
      ["settings-row", ["Back up now always packs everything", "."], null],
      ["server-card", ["Checking players"], null],
      ["server-card", ["Players", " ", "3 / 20"], null],
      ["sheet-copy", ["it guesses which server it is", " and shows it."], null],
    ];
    for (const [kind, pieces, fault] of cases) {
      await page.evaluate(([kind, pieces]) => {
        const row = document.createElement("div");
        row.className = kind;
        row.dataset.planted = "";
        const line = document.createElement("span");
        line.style.display = "block";
        line.append(...pieces);
        row.append(line);
        document.querySelector(".home").append(row);
      }, [kind, pieces]);
      const found = await page.evaluate(composedJoins);
      await page.evaluate(() => document.querySelector("[data-planted]").remove());
      const planted = found.filter((f) => f.includes(pieces.join("").trim()));
      if (fault) assert.ok(planted.some((f) => f.includes(fault)), `${pieces.join("|")}: ${JSON.stringify(found)}`);
      else assert.deepEqual(planted, [], pieces.join("|"));
    }
  });

  // the final pass opens each screen wide and then narrows the page: this one
  // gets to each by tapping at a phone's width, as a phone user must
  test("at 390 px every entry of the bottom bar and every tab of each server is in sight and a tap opens it", async () => {
    await home();
    await page.setViewportSize(NARROW);
    try {
      // the servers, the Java processes, tasks, Fenwarobisk, SFTP, the trash and the settings
      const { entries, missed } = await tapThroughTheBar(page, ["Survival", "Hillside", "Lobby"], { artifacts });
      assert.ok(entries.length >= 7, `the bar holds ${JSON.stringify(entries)}`);
      assert.deepEqual(missed, []);
    } finally {
      await page.setViewportSize(WIDE);
    }
  });

  test("at 390 px the bar fades out at each side past which more of it lies, keeps the chosen tab clear of the fade, and fades nowhere at its ends or once it all fits", async () => {
    const bar = page.locator(".sidebar");
    const sides = () => bar.evaluate((el) => ({
      before: el.hasAttribute("data-more-before"),
      after: el.hasAttribute("data-more-after"),
      masked: getComputedStyle(el).maskImage !== "none",
    }));
    const fading = (before, after) => ({ before, after, masked: before || after });
    const expect = async (want, what) => {
      await waitFor(what, async () => JSON.stringify(await sides()) === JSON.stringify(want)).catch(() => {});
      assert.deepEqual(await sides(), want, what);
    };
    const scrollTo = (where) => bar.evaluate((el, where) => el.scrollTo({ left: { start: 0, middle: (el.scrollWidth - el.clientWidth) / 2, end: el.scrollWidth }[where], behavior: "instant" }), where);
    try {
      // a panel server has the most tabs; a tab halfway along is chosen
      await server("Lobby", "properties");
      await page.setViewportSize(NARROW);
      await expect(fading(true, true), "the bar opened at its chosen tab");
      const [chosen, box, fade] = await page.locator('.sidebar [role="tab"][aria-selected="true"]').evaluate((el) => {
        const bar = el.closest(".sidebar");
        return [el.getBoundingClientRect().toJSON(), bar.getBoundingClientRect().toJSON(), parseFloat(getComputedStyle(bar).getPropertyValue("--bar-fade"))];
      });
      assert.ok(fade > 0 && chosen.left >= box.left + fade && chosen.right <= box.right - fade, JSON.stringify({ chosen, box, fade }));
      for (const [where, want] of [["start", fading(false, true)], ["middle", fading(true, true)], ["end", fading(true, false)], ["start", fading(false, true)]]) {
        await scrollTo(where);
        await expect(want, `scrolled to its ${where}`);
      }
      // a wider page holds a local server's tabs whole
      await page.setViewportSize(WIDE);
      await server("Survival", "overview");
      await page.setViewportSize(NARROW);
      await expect(fading(false, true), "a local server at 390 px");
      await page.setViewportSize({ width: 800, height: 844 });
      await expect(fading(false, false), "a local server at 800 px");
      await page.setViewportSize(NARROW);
      await expect(fading(false, true), "narrowed again");
    } finally {
      await page.setViewportSize(WIDE);
    }
  });

  test("at 390 px in both languages each server's tab bar says at its end how many tabs follow, and a tap there brings each of them whole into sight", async () => {
    // the tabs wholly in sight between the bar's cues, and what each cue says
    const seen = () => page.evaluate(() => {
      const bar = document.querySelector(".sidebar");
      const box = bar.getBoundingClientRect();
      const cue = (side) => bar.querySelector(`:scope > .bar-more.${side}`);
      const left = cue("before")?.getBoundingClientRect().right ?? box.left;
      const right = cue("after")?.getBoundingClientRect().left ?? box.right;
      const tabs = [...bar.querySelectorAll('[role="tablist"] > [role="tab"]')].map((el) => [el.dataset.tab, el.getBoundingClientRect()]);
      return {
        whole: tabs.filter(([, r]) => r.left >= left - 1 && r.right <= right + 1).map(([id]) => id),
        past: tabs.filter(([, r]) => r.left >= right - 1 || r.right > right + 1).length,
        before: cue("before")?.textContent ?? null,
        after: cue("after")?.textContent ?? null,
        sideways: document.documentElement.scrollWidth > document.documentElement.clientWidth + 1,
      };
    });
    const count = { ko: /^(\d+)개 더$/, en: /^(\d+) more$/ };
    // a finger's tap where the cue is drawn (a click would first scroll the
    // sticky cue to where it stands in the bar's flow, its end)
    const tapAt = async (target) => {
      const box = await target.boundingBox();
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    };
    // a tap's scroll is heard, and the bar drawn anew, within two frames
    const settle = () => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    try {
      for (const lang of ["ko", "en"]) {
        await inLanguage(lang);
        for (const name of ["Survival", "Hillside", "Lobby"]) {
          await openServer(name);
          const ids = await page.locator('.sidebar [role="tablist"] > [role="tab"]').evaluateAll((all) => all.map((el) => el.dataset.tab));
          await page.setViewportSize(NARROW);
          await page.locator(".sidebar").evaluate((el) => el.scrollTo({ left: 0, behavior: "instant" }));
          await settle();
          const cue = page.locator(".sidebar > .bar-more.after");
          await cue.waitFor();
          // in sight at once, naming how many tabs lie past it
          await waitFor(`${name}'s cue counts what follows`, async () => {
            const now = await seen();
            return now.before === null && Number(count[lang].exec(now.after)?.[1]) === now.past;
          }).catch(() => {});
          const first = await seen();
          assert.equal(first.before, null, `${name} ${lang}: nothing lies before the first tab`);
          assert.ok(first.past >= 1 && Number(count[lang].exec(first.after)?.[1]) === first.past, `${name} ${lang}: ${JSON.stringify(first)}`);
          const { inside, reached } = await sightOf(cue);
          assert.ok(inside && reached, `${name} ${lang}: the cue is in sight and reached`);
          // its taps bring every tab whole into sight, the page never sideways
          const wholly = new Set(first.whole);
          for (let tap = 0; tap < ids.length && (await cue.count()); tap++) {
            await tapAt(cue);
            await settle();
            const now = await seen();
            assert.equal(now.sideways, false);
            for (const id of now.whole) wholly.add(id);
          }
          assert.deepEqual(ids.filter((id) => !wholly.has(id)), [], `${name} ${lang}: every tab came whole into sight`);
          assert.equal(await cue.count(), 0, `${name} ${lang}: at the end of the bar nothing follows`);
          // and the other end's cue leads back
          const back = page.locator(".sidebar > .bar-more.before");
          assert.match(await back.innerText(), count[lang]);
          for (let tap = 0; tap < ids.length && (await back.count()); tap++) {
            await tapAt(back);
            await settle();
          }
          assert.ok((await seen()).whole.includes(ids[0]), `${name} ${lang}: back at the first tab`);
          await page.setViewportSize(WIDE);
        }
      }
    } finally {
      await page.setViewportSize(WIDE);
      await inLanguage("ko");
    }
  });

  test("at 390 px each server's tab bar is one row on every tab, each tab showing its name, in both languages", async () => {
    try {
      for (const lang of ["ko", "en"]) {
        await inLanguage(lang);
        for (const name of ["Survival", "Hillside", "Lobby"]) {
          await openServer(name);
          await page.setViewportSize(NARROW);
          const tabs = page.locator('.sidebar [role="tablist"] > [role="tab"]');
          for (const id of await tabs.evaluateAll((all) => all.map((el) => el.dataset.tab))) {
            const tab = page.locator(`.sidebar [role="tablist"] > [data-tab="${id}"]`);
            await tab.scrollIntoViewIfNeeded();
            await tab.click();
            await page.locator(`.sidebar [role="tablist"] > [data-tab="${id}"][aria-selected="true"]`).waitFor();
            assert.deepEqual(await page.evaluate(barFaults), [], `${name} ${id} ${lang}`);
            // the chosen tab is in sight in the bar
            await assertInSight(tab, `${name}'s ${id} tab in the bar`);
          }
          await page.setViewportSize(WIDE);
        }
        // the home bar's counts stand by their entries' names
        await home();
        await page.setViewportSize(NARROW);
        assert.deepEqual(await page.evaluate(barFaults), [], `home ${lang}`);
        const counted = await page.locator(".sidebar .nav-item:has(.count)").evaluateAll((all) => all.map((el) => el.querySelector(".label")?.textContent.trim()));
        assert.ok(counted.length > 0 && counted.every(Boolean), JSON.stringify(counted));
        await page.setViewportSize(WIDE);
      }
    } finally {
      await page.setViewportSize(WIDE);
      await inLanguage("ko");
    }
  });

  test("at 390x844 with a 20,000-line file open, in both languages: axe is clean, the file's name ends in an ellipsis inside the screen and a tap shows it whole, and after a change a tap on the save button in sight saves", async () => {
    const folder = (await host.call("list_instances")).find((s) => s.name === "Survival").path;
    const name = "an-unusually-long-configuration-file-name-for-a-phone.yml";
    const file = join(folder, name);
    const lines = Array.from({ length: 20_000 }, (_, i) => `key-${i + 1}: value ${i + 1}`);
    writeFileSync(file, lines.join("\n") + "\n");
    try {
      for (const lang of ["ko", "en"]) {
        await inLanguage(lang);
        await server("Survival", "files");
        await page.setViewportSize(NARROW);
        await page.locator(".file-row", { hasText: name }).locator(".file-open").click();
        await page.locator(".cm-content").waitFor();
        await page.waitForTimeout(200);
        const axe = await new AxeBuilder({ page }).withTags(["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "best-practice"]).options({ resultTypes: ["violations"] }).analyze();
        const found = axe.violations.filter((v) => ["moderate", "serious", "critical"].includes(v.impact)).map((v) => `${v.id} at ${v.nodes.slice(0, 3).map((n) => n.target.join(" ")).join(" | ")}`);
        assert.deepEqual(found, [], lang);
        assert.equal(await page.locator(".editor-status .saved").count(), 1);
        // the crumb ends in an ellipsis inside the screen, and a tap shows the whole name
        const crumb = page.locator(".file-crumbs .crumb.current");
        const cut = await crumb.evaluate((el) => ({ text: el.textContent, right: el.getBoundingClientRect().right, left: el.getBoundingClientRect().left, width: innerWidth, cut: el.scrollWidth > el.clientWidth + 1, ellipsis: getComputedStyle(el).textOverflow }));
        assert.equal(cut.text, name);
        assert.ok(cut.left >= 0 && cut.right <= cut.width, JSON.stringify(cut));
        assert.ok(!cut.cut || cut.ellipsis === "ellipsis", JSON.stringify(cut));
        await crumb.click();
        const whole = await crumb.evaluate((el) => ({ expanded: el.getAttribute("aria-expanded"), right: el.getBoundingClientRect().right, width: innerWidth, cut: el.scrollWidth > el.clientWidth + 1 }));
        assert.deepEqual(whole, { expanded: "true", right: whole.right, width: whole.width, cut: false });
        assert.ok(whole.right <= whole.width, JSON.stringify(whole));
        // the open file's tab stops short of the button that closes every tab
        const [strip, button] = await Promise.all([page.locator(".editor-tab-strip").boundingBox(), page.locator(".back-to-list").boundingBox()]);
        assert.ok(strip.x + strip.width <= button.x + 0.5, JSON.stringify({ strip, button }));
        assert.ok(button.x + button.width <= NARROW.width, JSON.stringify(button));
        // a change puts a save button in sight; a tap on it saves
        await page.locator(".cm-content").click({ position: { x: 60, y: 10 } });
        await page.keyboard.press("Control+Home");
        await page.keyboard.type(`# ${lang} `);
        const save = page.locator(".editor-status .btn.primary");
        await save.waitFor();
        await assertInSight(save, `the save button at 390 px in ${lang}`);
        await save.tap().catch(() => save.click());
        await page.locator(".editor-status .saved").waitFor();
        await waitFor("the change on disk", () => readFileSync(file, "utf8").startsWith(`# ${lang} key-1: value 1\n`));
        writeFileSync(file, lines.join("\n") + "\n");
        await page.setViewportSize(WIDE);
        await home();
      }
    } finally {
      await page.setViewportSize(WIDE);
      rmSync(file, { force: true });
      await inLanguage("ko");
    }
  });

  test("the account form saved empty and the task form saved without a server say so by the field, inside the form, in both languages, and the words go with the form", async () => {
    const account = "계정 이름을 입력해주세요.";
    const task = "명령어를 보낼 서버를 선택해주세요.";
    // an English page says the back end's sentences as its table does
    const english = JSON.parse(readFileSync(join(dist, "..", "src", "i18n", "backend-en.json"), "utf8"));
    const said = {
      ko: { account, task, add: "계정 추가", addTask: "작업 추가", save: "저장", cancel: "취소" },
      en: { account: english[account], task: english[task], add: "Add account", addTask: "Add task", save: "Save", cancel: "Cancel" },
    };
    const byField = async (form, field, text) => {
      const alert = form.locator('[role="alert"]');
      await alert.waitFor();
      assert.equal((await alert.innerText()).trim(), text);
      const [id, described, invalid] = await Promise.all([alert.getAttribute("id"), field.getAttribute("aria-describedby"), field.getAttribute("aria-invalid")]);
      assert.equal(invalid, "true");
      assert.equal(described, id);
      // it stands under its field, inside the form, and no notice comes up in the corner
      const [f, a, box] = await Promise.all([field.boundingBox(), alert.boundingBox(), form.boundingBox()]);
      assert.ok(a.y >= f.y + f.height - 1 && a.y - (f.y + f.height) < 48, JSON.stringify({ f, a }));
      assert.ok(a.y >= box.y && a.y + a.height <= box.y + box.height, JSON.stringify({ a, box }));
      assert.equal(await page.locator(".notice-stack .notice.error").count(), 0);
    };
    // the form of a sidebar screen, filled, saved, refused by `field`, then closed
    const refusedAndClosed = async (size, icon, add, selector, t, fill, field, text) => {
      await page.setViewportSize(WIDE);
      await sheet(icon);
      await page.setViewportSize(size);
      await page.locator(".panel-sheet").getByRole("button", { name: add, exact: true }).first().click();
      const form = page.locator(selector);
      await fill(form);
      await form.getByRole("button", { name: t.save, exact: true }).click();
      await byField(form, field(form), text);
      await form.getByRole("button", { name: t.cancel, exact: true }).click();
      await form.waitFor({ state: "detached" });
      assert.equal(await page.locator('.panel-sheet [role="alert"]').count(), 0);
    };
    try {
      for (const lang of ["ko", "en"]) {
        const t = said[lang];
        await inLanguage(lang);
        for (const size of [WIDE, NARROW]) {
          // an account saved empty, and a task with no server
          await refusedAndClosed(size, "cloud", t.add, "form.account-editor", t, async () => {}, (form) => form.locator("input").first(), t.account);
          await refusedAndClosed(size, "refresh-cw", t.addTask, "form.task-editor", t, async (form) => {
            await form.locator("input").first().fill("e2e");
            await form.locator('input[type="text"]').nth(1).fill("save-all");
          }, (form) => form.locator("select").first(), t.task);
          // nothing of it waits in another screen
          await page.setViewportSize(WIDE);
          await sheet("settings");
          assert.equal(await page.locator('[role="alert"]').count(), 0);
        }
      }
    } finally {
      await page.setViewportSize(WIDE);
      await inLanguage("ko");
    }
  });

  test("the new-session dialog keeps its top from its SSH form to its panel side and the panel form, and each form puts cancel first and save last, in both languages", async () => {
    try {
      for (const [lang, cancel, save] of [["ko", "취소", "저장"], ["en", "Cancel", "Save"]]) {
        await inLanguage(lang);
        for (const size of [WIDE, LAPTOP]) {
          await page.setViewportSize(size);
          await home();
          await page.locator(".place-actions .btn").click();
          const dialog = page.locator('[role="dialog"]');
          const top = async () => Math.round((await dialog.boundingBox()).y);
          const buttons = (form) => dialog.locator(`${form} .editor-buttons button`).allInnerTexts();
          await dialog.locator(".ssh-editor").waitFor();
          const tops = [await top()];
          const ssh = await buttons(".ssh-editor");
          await dialog.locator('[role="tab"]').nth(1).click();
          await dialog.locator(".session-body .btn:has(.lucide-plus)").last().waitFor();
          tops.push(await top());
          await dialog.locator(".session-body .btn:has(.lucide-plus)").last().click();
          await dialog.locator(".panel-form").waitFor();
          tops.push(await top());
          const panelForm = await buttons(".panel-form");
          assert.deepEqual(tops, [tops[0], tops[0], tops[0]], `${lang} ${size.width}: the dialog's top as it goes`);
          for (const row of [ssh, panelForm]) assert.deepEqual([row[0], row.at(-1)], [cancel, save], `${lang}: ${row.join(" ")}`);
          await page.keyboard.press("Escape");
          await dialog.waitFor({ state: "detached" });
        }
      }
    } finally {
      await page.setViewportSize(WIDE);
      await inLanguage("ko");
    }
  });

  test("the server view's tabs are a tablist of tabs with one selected", async () => {
    await server("Survival", "overview");
    const tabs = page.locator('.sidebar [role="tablist"] > [role="tab"]');
    assert.ok((await tabs.count()) >= 9);
    assert.equal(await page.locator('.sidebar [role="tablist"] > [role="tab"][aria-selected="true"]').count(), 1);
    await home();
  });

  test("Ctrl+K opens the palette, Escape closes it and gives the focus back", async () => {
    await home();
    const search = page.locator(".topbar input").first();
    await search.focus();
    await page.keyboard.press("Control+k");
    await page.locator(".palette").waitFor();
    assert.equal(await page.evaluate(() => Boolean(document.activeElement?.closest(".palette"))), true);
    await page.keyboard.press("Escape");
    await page.locator(".palette").waitFor({ state: "detached" });
    assert.equal(await search.evaluate((el) => el === document.activeElement), true);
  });

  test("a dialog holds the focus while it is open and gives it back when closed", async () => {
    await home();
    const opener = page.locator(".topbar .btn.primary");
    await opener.focus();
    await page.keyboard.press("Enter");
    const dialog = page.locator('[role="dialog"]').first();
    await dialog.waitFor();
    for (let i = 0; i < 40; i++) {
      await page.keyboard.press(i % 7 === 6 ? "Shift+Tab" : "Tab");
      assert.equal(await page.evaluate(() => Boolean(document.activeElement?.closest('[role="dialog"]'))), true, `Tab ${i} left the dialog`);
    }
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await waitFor("the focus back on the opener", () => opener.evaluate((el) => el === document.activeElement));
  });
});
