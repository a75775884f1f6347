// The schedule's cron fields, the limits form, paging, the node meter and the
// typed confirmations of the panel screens.
import { describe, expect, it } from "vitest";
import { describeCron, readRepetition, writeRepetition, type CronFields, type Repetition } from "./cron";
import { adminRowActions, highestImage, limitsBody, limitsForm, madeKey, nameConfirmed, nodeMeter, pageThrough, portParts, serverBasePath, userBody, type PanelRequest } from "./model";

const cron = (text: string): CronFields => {
  const [minute, hour, day_of_month, month, day_of_week] = text.split(" ");
  return { minute, hour, day_of_month, month, day_of_week };
};

describe("schedule repetition", () => {
  it.each([
    ["0 * * * *", "hours", "매시 정각"],
    ["0 */6 * * *", "hours", "6시간마다 (정각)"],
    ["*/15 * * * *", "minutes", "15분마다"],
    ["* * * * *", "minutes", "1분마다"],
    ["30 4 * * *", "daily", "매일 04:30"],
    ["30 4 * * 1,3,5", "weekly", "매주 월요일·수요일·금요일 04:30"],
    ["0 4 * * 7", "weekly", "매주 일요일 04:00"],
    ["0 4 * * 0,7", "weekly", "매주 일요일 04:00"],
    ["0 4 1 * *", "custom", "0 4 1 * *"],
    ["0 4 * * 1-5", "custom", "0 4 * * 1-5"],
    ["5 */2 * * *", "custom", "5 */2 * * *"],
  ])("%s reads as %s: %s", (text, kind, words) => {
    expect(readRepetition(cron(text)).kind).toBe(kind);
    expect(describeCron(cron(text))).toBe(words);
  });

  const base = cron("0 4 * * *");
  it.each<[Repetition, string]>([
    [{ kind: "weekly", days: [5, 1, 3], hour: 4, minute: 30 }, "30 4 * * 1,3,5"],
    [{ kind: "weekly", days: [], hour: 4, minute: 0 }, "0 4 * * *"],
    [{ kind: "daily", hour: 23, minute: 5 }, "5 23 * * *"],
    [{ kind: "hours", every: 6 }, "0 */6 * * *"],
    [{ kind: "hours", every: 1 }, "0 * * * *"],
    [{ kind: "minutes", every: 30 }, "*/30 * * * *"],
    [{ kind: "custom" }, "0 4 * * *"],
  ])("%o is written as %s", (repetition, text) => {
    expect(Object.values(writeRepetition(repetition, base)).join(" ")).toBe(text);
  });

  it("a weekly choice without days reads back as daily", () => {
    expect(readRepetition(writeRepetition({ kind: "weekly", days: [], hour: 4, minute: 0 }, base))).toEqual({ kind: "daily", hour: 4, minute: 0 });
  });
});

describe("limits form", () => {
  const server = { allocation: 7, limits: { memory: 2048, disk: 0, cpu: 100, threads: "0-1" }, feature_limits: { databases: 1 } };

  it("fills absent limits with 0 and io with 500", () => {
    expect(limitsForm(server)).toEqual({ memory: "2048", disk: "0", cpu: "100", swap: "0", io: "500", databases: "1", allocations: "0", backups: "0" });
  });

  it.each(["memory", "disk", "cpu"] as const)("refuses to send while %s is empty", (field) => {
    expect(limitsBody(server, { ...limitsForm(server), [field]: " " })).toEqual({ error: "비워 둔 칸이 있어요. 제한 없음은 0으로 적어주세요." });
  });

  it.each([["5", 10], ["5000", 1000], ["abc", 10], ["700", 700]])("sends io %s as %i", (io, sent) => {
    const result = limitsBody(server, { ...limitsForm(server), io, swap: "x" });
    expect(result).toMatchObject({ body: { allocation: 7, memory: 2048, swap: 0, io: sent, threads: "0-1", feature_limits: { databases: 1, allocations: 0, backups: 0 } } });
  });
});

describe("an admin row's actions", () => {
  const full = { id: 11, name: "Lobby", allocation: 3, suspended: false, limits: { memory: 2048, disk: 10240, cpu: 100 } };
  it.each([
    ["a whole row", full, { limits: true, suspend: true, reinstall: true, remove: true }],
    ["a row of an id alone", { id: 12 }, { limits: false, suspend: false, reinstall: false, remove: false }],
    // saving would send the missing figures as 0, which the panel reads as no limit
    ["no limits", { ...full, limits: undefined }, { limits: false, suspend: true, reinstall: true, remove: true }],
    ["a limit that is no number", { ...full, limits: { memory: "2048", disk: 1, cpu: 1 } }, { limits: false, suspend: true, reinstall: true, remove: true }],
    ["no allocation to send back", { ...full, allocation: null }, { limits: false, suspend: true, reinstall: true, remove: true }],
    // unknown: suspending might be lifting a suspension
    ["no suspension state", { ...full, suspended: undefined }, { limits: true, suspend: false, reinstall: true, remove: true }],
    // nothing to ask about, nothing to type to confirm a delete
    ["a blank name", { ...full, name: " " }, { limits: true, suspend: false, reinstall: false, remove: false }],
  ])("%s", (_, row, actions) => {
    expect(adminRowActions(row)).toEqual(actions);
  });
});

describe("page-through reads", () => {
  it("stops at page 50 whatever the panel reports, and at an empty page", async () => {
    const asked: string[] = [];
    const endless: PanelRequest = async (_m, path) => {
      asked.push(path);
      return { data: [{ attributes: { id: asked.length } }], meta: { pagination: { total_pages: 500 } } };
    };
    expect(await pageThrough(endless, "/api/application/servers")).toHaveLength(50);
    expect(asked[0]).toBe("/api/application/servers?per_page=100&page=1");
    expect(asked.at(-1)).toBe("/api/application/servers?per_page=100&page=50");

    asked.length = 0;
    const short: PanelRequest = async (_m, path) => {
      asked.push(path);
      return { data: asked.length < 3 ? [{ id: 1 }] : [], meta: { pagination: { total_pages: 9 } } };
    };
    expect(await pageThrough(short, "/api/client?include=allocations")).toEqual([{ id: 1 }, { id: 1 }]);
    expect(asked).toEqual([1, 2, 3].map((n) => `/api/client?include=allocations&per_page=100&page=${n}`));
  });
});

describe("node meter", () => {
  it("measures against the over-allocated capacity and names the node's size", () => {
    const meter = nodeMeter(10240, 8192, 50);
    expect(meter.text).toBe("10.0 GB / 8.0 GB");
    expect(meter.fill).toBeCloseTo(0.833, 3);
    expect(meter.heat).toBe("warm");
    expect(nodeMeter(950, 1000, 0)).toMatchObject({ heat: "hot", text: "950 MB / 1000 MB" });
    expect(nodeMeter(900, 1000, 0).heat).toBe("warm");
    expect(nodeMeter(5, 0, 0)).toMatchObject({ fill: 0, heat: "" });
  });
});

describe("typed answers", () => {
  it.each<[string | null, boolean | null]>([["Lobby", true], ["  Lobby ", true], ["lobby", false], ["Lobby 2", false], [null, null]])(
    "%j against Lobby gives %j",
    (answer, confirmed) => expect(nameConfirmed(answer, "Lobby")).toBe(confirmed),
  );

  it("keeps a port and a range, dropping blanks", () => {
    expect(portParts("25565, 25600-25610, ,  ")).toEqual(["25565", "25600-25610"]);
  });

  it("gives a new user the username for missing names and no empty password", () => {
    expect(userBody({ username: "kim", email: "k@x", first_name: "", last_name: "", password: "", root_admin: false })).toEqual({
      email: "k@x", username: "kim", first_name: "kim", last_name: "kim", root_admin: false,
    });
  });

  it("a key answer without its secret is no key", () => {
    expect(madeKey({ attributes: { identifier: "abc" }, meta: { secret_token: "xyz" } })).toBe("abcxyz");
    expect(madeKey({ attributes: { identifier: "abc" }, meta: {} })).toBeNull();
  });

  it("an empty daemon uses elytra", () => {
    expect(serverBasePath({ panelDaemon: "", panelServer: "1a2b" })).toBe("/api/client/servers/elytra/1a2b");
    expect(serverBasePath({ panelDaemon: "wings", panelServer: "1a2b" })).toBe("/api/client/servers/wings/1a2b");
  });
});

describe("image choice", () => {
  it("takes the label with the highest last number, the first on a tie", () => {
    expect(highestImage({ "Java 8": "j8", "Java 21": "j21", "Java 17": "j17" })).toBe("j21");
    expect(highestImage({ Latest: "l", Other: "o" })).toBe("l");
    expect(highestImage({})).toBe("");
  });
});
