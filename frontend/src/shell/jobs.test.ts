// The job tray's cards for the content tabs' long calls: their titles, the
// server they name, the download progress that follows an add-on install, and
// the card leaving when the call ends either way.
import { beforeEach, describe, expect, it } from "vitest";
import { serverList, type ServerRow } from "../servers/state";
import { jobs, onAddonDownload, trackCall } from "./jobs";

const row = (id: string, name: string) => ({ id, name, status: "stopped", core: "Paper", version: "1.21.1", path: `/srv/${id}`, port: 25565 }) as unknown as ServerRow;

/** A call held open until `end` is called; the card shows meanwhile. */
function held(command: string, args: Record<string, unknown>, fails = false) {
  let end!: () => void;
  const running = trackCall(command, args, () => new Promise<null>((ok, no) => (end = () => (fails ? no("실패") : ok(null)))));
  return { running: running.catch(() => null), end: () => end() };
}

describe("the job tray of the content tabs", () => {
  beforeEach(() => {
    jobs.set([]);
    serverList.set({ servers: [row("s1", "야생"), row("s2", "로비")], firstLoad: false });
  });

  it.each([
    ["zip_server_paths", { id: "s1", paths: ["a", "b", "c"], name: "x.zip" }, "3개 압축 중"],
    ["unzip_server_path", { id: "s1", path: "x.zip" }, "압축 푸는 중"],
    ["install_modrinth", { id: "s1", projectId: "p", projectType: "plugin", versionId: "v" }, "모드·플러그인 설치 중"],
    ["install_addon_with_dependencies", { id: "s1", projectId: "p", dependencies: [], installed: [] }, "의존성과 함께 설치 중"],
    ["apply_addon_updates", { id: "s1", fileNames: ["a.jar", "b.jar"] }, "2개 업데이트 중"],
    ["add_addon_files", { id: "s1", paths: ["/a.jar"] }, "1개 넣는 중"],
  ])("%s shows %j with the server's name while it runs, and goes when it ends", async (command, args, title) => {
    for (const fails of [false, true]) {
      const call = held(command, args, fails);
      expect(jobs.get().map((j) => [j.title, j.detail])).toEqual([[title, "야생"]]);
      call.end();
      await call.running;
      expect(jobs.get()).toEqual([]);
    }
  });

  it("an add-on download moves the newest install card of its server only", async () => {
    const first = held("install_modrinth", { id: "s1", projectId: "a", projectType: "mod", versionId: "1" });
    const second = held("install_modrinth", { id: "s1", projectId: "b", projectType: "mod", versionId: "2" });
    const other = held("install_modrinth", { id: "s2", projectId: "c", projectType: "mod", versionId: "3" });
    onAddonDownload({ serverId: "s1", projectId: "b", file: "b-2.jar", received: 512, total: 2048 });
    expect(jobs.get().map((j) => [j.detail, j.sent, j.total])).toEqual([["야생", undefined, undefined], ["야생 · b-2.jar", 512, 2048], ["로비", undefined, undefined]]);
    // a server with no install card is not followed
    onAddonDownload({ serverId: "s3", file: "z.jar", received: 1, total: 2 });
    expect(jobs.get()).toHaveLength(3);
    for (const call of [first, second, other]) call.end();
    await Promise.all([first.running, second.running, other.running]);
  });
});
