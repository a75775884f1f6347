import { describe, expect, it } from "vitest";
import { acceptedAddonName, addedNotice, addonFilePicker, changeAddonVersion, chosenCandidate, compactCount, compareVersions, dependencyChoice, newFiles, updateCandidates } from "./model";

describe("the notice after adding add-ons", () => {
  it.each([
    [{ added: ["a", "b"], replaced: ["x"], queued: [] }, "1개를 새 버전으로 바꿨어요, 1개를 새로 넣었어요."],
    [{ added: ["a"], replaced: [], queued: [] }, "1개를 새로 넣었어요."],
    [{ added: [], replaced: [], queued: ["q", "r"] }, "2개는 받아 뒀어요. 서버를 다시 시작하면 적용돼요."],
    [{ added: [], replaced: [], queued: [] }, "넣을 것이 없었어요."],
  ])("%j", (result, text) => expect(addedNotice(result)).toBe(text));
});

describe("which files a server takes", () => {
  it.each([
    ["Essentials.JAR", false, true], ["pack.zip", false, false], ["plugin.wasm", true, true], ["plugin.so", true, true], ["plugin.dll", true, false], ["x.jar", true, false],
  ])("%s (Pumpkin %s): %s", (name, pumpkin, ok) => expect(acceptedAddonName(name, pumpkin)).toBe(ok));
});

describe("the file pickers' filters", () => {
  it.each([
    [true, "Pumpkin 플러그인", ["wasm", "so"], ".wasm,.so"],
    [false, "모드·플러그인", ["jar"], ".jar"],
  ])("Pumpkin %s: %s %j", (pumpkin, name, extensions, accept) => {
    const picker = addonFilePicker(pumpkin);
    expect(picker).toEqual({ dialog: { name, extensions }, accept });
    // whatever a picker lets through, the page takes
    for (const ext of extensions) expect(acceptedAddonName(`x.${ext}`, pumpkin)).toBe(true);
  });

  it("offers no Windows library to a Pumpkin server", () => {
    expect(addonFilePicker(true).dialog.extensions).not.toContain("dll");
    expect(addonFilePicker(true).accept).not.toMatch(/dll/);
  });
});

describe("dependency ticks", () => {
  it("ticks the missing required ones only; optional and present ones stay unticked", () => {
    const choice = dependencyChoice([
      { projectId: "fabric-api", title: "Fabric API", required: true, alreadyInstalled: false },
      { projectId: "cloth", title: "Cloth", required: true, alreadyInstalled: true },
      { projectId: "modmenu", title: "Mod Menu", required: false, alreadyInstalled: false },
    ]);
    expect([...choice.ticked]).toEqual(["fabric-api"]);
    expect(choice.optional.map((d) => d.projectId)).toEqual(["modmenu"]);
    expect(choice.present.map((d) => d.projectId)).toEqual(["cloth"]);
  });
});

describe("numbers", () => {
  it.each([[999, "999"], [1500, "1.5k"], [25_300, "25k"], [3_200_000, "3.2M"], [12_000_000, "12M"]])("%i reads %s", (n, text) => expect(compactCount(n)).toBe(text));
  it("orders versions piece by piece", () => {
    expect(["1.10.0", "1.9.2", "1.9", "2.0-beta"].sort(compareVersions)).toEqual(["1.9", "1.9.2", "1.10.0", "2.0-beta"]);
  });
});

describe("the versions an update offers", () => {
  const v = (id: string, name: string, fits = true) => ({ id, name, fits });
  const list = [v("d", "2.1.0"), v("c", "2.0.0"), v("x", "1.9.9", false), v("b", "1.5.0"), v("a", "1.0.0")];
  it.each([
    ["the newer fitting ones above the installed", { fileName: "Foo-1.5.0.jar", currentVersion: "1.5.0", newVersion: "2.1.0" }, ["d", "c"]],
    ["found through the file name", { fileName: "Foo-1.0.0.jar", currentVersion: "", newVersion: "2.1.0" }, ["d", "c", "b"]],
    ["the installed one first: only the one named like the update", { fileName: "Foo-2.1.0.jar", currentVersion: "2.1.0", newVersion: "2.1.0" }, ["d"]],
    ["not listed: only the one named like the update", { fileName: "Foo.jar", currentVersion: "0.1", newVersion: "2.0.0" }, ["c"]],
    ["the update's version does not fit: nothing", { fileName: "Foo.jar", currentVersion: "0.1", newVersion: "1.9.9" }, []],
  ])("%s", (_, update, ids) => expect(updateCandidates(list, update).map((c) => c.id)).toEqual(ids));

  it("takes the picked one, else the one named like the update, else the first", () => {
    const candidates = [v("d", "2.1.0"), v("c", "2.0.0")];
    expect(chosenCandidate(candidates, "c", "2.1.0")?.id).toBe("c");
    expect(chosenCandidate(candidates, undefined, "2.0.0")?.id).toBe("c");
    expect(chosenCandidate(candidates, "gone", "3.0")?.id).toBe("d");
    expect(chosenCandidate([], undefined, "3.0")).toBeNull();
  });
});

describe("a version change", () => {
  it("sees the file that came in, and none when the download took the old name", () => {
    expect(newFiles(["a.jar", "b-1.jar"], ["a.jar", "b-1.jar", "b-2.jar"])).toEqual(["b-2.jar"]);
    expect(newFiles(["a.jar", "b.jar"], ["a.jar", "b.jar"])).toEqual([]);
  });
});

describe("changing an add-on's version", () => {
  /** A folder that holds `files`; the install leaves `installed` in it, or fails. */
  function folder(files: string[], installed: string[] | Error) {
    const calls: string[] = [];
    let now = [...files];
    return {
      calls,
      files: () => now,
      api: {
        listFiles: async () => (calls.push("list"), [...now]),
        install: async () => {
          calls.push("install");
          if (installed instanceof Error) throw installed;
          now = installed;
        },
        remove: async (name: string) => {
          calls.push(`remove ${name}`);
          now = now.filter((f) => f !== name);
        },
      },
    };
  }

  it.each([
    ["a new file name: the old one leaves after the install", ["a.jar", "greeter-1.0.jar"], ["a.jar", "greeter-1.0.jar", "greeter-1.1.jar"],
      ["list", "install", "list", "remove greeter-1.0.jar"], ["a.jar", "greeter-1.1.jar"]],
    ["the download took the old file's own name: nothing is removed", ["a.jar", "greeter-1.0.jar"], ["a.jar", "greeter-1.0.jar"],
      ["list", "install", "list"], ["a.jar", "greeter-1.0.jar"]],
    ["the old file went away meanwhile: nothing is removed", ["greeter-1.0.jar"], ["greeter-1.1.jar"],
      ["list", "install", "list"], ["greeter-1.1.jar"]],
  ])("%s", async (_, files, installed, calls, left) => {
    const f = folder(files, installed);
    await changeAddonVersion("greeter-1.0.jar", f.api);
    expect(f.calls).toEqual(calls);
    expect(f.files()).toEqual(left);
  });

  it("a failed install removes nothing and hands its error on", async () => {
    const f = folder(["greeter-1.0.jar"], new Error("모드·플러그인 파일의 SHA-512 검증에 실패했어요. 파일을 설치하지 않았어요."));
    await expect(changeAddonVersion("greeter-1.0.jar", f.api)).rejects.toThrow("SHA-512 검증에 실패했어요");
    expect(f.calls).toEqual(["list", "install"]);
    expect(f.files()).toEqual(["greeter-1.0.jar"]);
  });
});
