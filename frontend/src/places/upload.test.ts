// The upload toast follows "remote-upload" until a payload says "done".
import { describe, expect, it } from "vitest";
import { onRemoteUpload, uploadLook, uploadProgress } from "./upload";

describe("upload toast", () => {
  it.each([
    [{ kind: "", name: "s", stage: "uploading", sent: 512, total: 2048 }, "s을(를) SSH 서버로 올리는 중", "512 B / 2.0 KB", 25, true],
    [{ kind: "", name: "s", stage: "files", sent: 3, total: 4 }, "s 폴더를 넣는 중", "3 / 4개", 75, true],
    [{ kind: "backup", name: "s", stage: "taring", sent: 0, total: 0 }, "s을(를) 백업하는 중", "SSH 서버에서 묶는 중", null, false],
    [{ kind: "download", name: "s", stage: "downloading", sent: 3 * 1024 ** 3, total: 6 * 1024 ** 3 }, "s을(를) 내려받는 중", "3.00 GB / 6.00 GB", 50, false],
    [{ kind: "upgrade", name: "s", stage: "unpacking", sent: 0, total: 0 }, "s의 코어를 바꾸는 중", "SSH 서버에서 푸는 중", null, false],
  ])("%o", (payload, title, detail, percent, showPercent) => {
    expect(uploadLook(payload)).toMatchObject({ title, detail, percent, showPercent });
  });

  it("holds the last payload and lets go at done", () => {
    onRemoteUpload({ kind: "", name: "s", stage: "packing", sent: 0, total: 0 });
    expect(uploadProgress.get()?.stage).toBe("packing");
    onRemoteUpload({ kind: "", name: "s", stage: "done", sent: 0, total: 0 });
    expect(uploadProgress.get()).toBeNull();
  });
});
