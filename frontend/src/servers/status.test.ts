import { describe, expect, it } from "vitest";
import { byteSize, displayStatus, gigabytes } from "./status";

describe("displayStatus", () => {
  it.each([
    ["checking wins over running", { status: "running", ready: true, checking: true }, "checking", "muted", "status.checking"],
    ["unreachable when not running", { status: "stopped", unreachable: true }, "unreachable", "warn", "status.unreachable"],
    ["unreachable but running stays running", { status: "running", ready: true, unreachable: true }, "running", "ok", "status.running"],
    ["running, not ready yet", { status: "running", ready: false }, "starting", "warn", "status.starting"],
    ["running and ready", { status: "running", ready: true }, "running", "ok", "status.running"],
    ["stopping", { status: "stopping" }, "stopping", "warn", "status.stopping"],
    ["crashed", { status: "crashed" }, "crashed", "danger", "status.crashed"],
    ["stopped", { status: "stopped" }, "stopped", "muted", "status.stopped"],
    ["offline counts as stopped", { status: "offline" }, "stopped", "muted", "status.stopped"],
  ])("%s", (_, row, status, tone, label) => {
    expect(displayStatus(row)).toEqual({ status, tone, label });
  });
});

describe("sizes", () => {
  it.each([
    [4096, "4"],
    [3000, "2.9"],
    [null, "—"],
  ])("%s MiB shows as %s GB", (mib, shown) => expect(gigabytes(mib)).toBe(shown));

  it.each([
    [-1, "—"],
    [1023, "1023 B"],
    [1536, "1.5 KB"],
    [5 * 1024 ** 2, "5.0 MB"],
    [3 * 1024 ** 3, "3.00 GB"],
  ])("%s bytes shows as %s", (bytes, shown) => expect(byteSize(bytes)).toBe(shown));
});
