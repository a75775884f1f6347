import { describe, expect, it, vi } from "vitest";
import { notices } from "./notices";
import { uploadAll } from "./uploads";

// a file removed or locked after picking: reading any part of it fails
const GONE = new WeakSet<Blob>();
const unreadable = (name: string) => {
  const file = new File(["x"], name);
  const part = new Blob(["x"]);
  GONE.add(part);
  file.slice = () => part;
  return file;
};
const read = FileReader.prototype.readAsArrayBuffer;
vi.spyOn(FileReader.prototype, "readAsArrayBuffer").mockImplementation(function (this: FileReader, blob: Blob) {
  if (GONE.has(blob)) return void setTimeout(() => this.onerror?.(new ProgressEvent("error") as ProgressEvent<FileReader>));
  return read.call(this, blob);
});

describe("browser uploads", () => {
  it("posts each file in turn with a pending notice and answers the values in order", async () => {
    const upload = vi.fn(async (file: File) => `stored-${file.name}`);
    const values = await uploadAll([new File(["a"], "a.yml"), new File(["b"], "b.yml")], upload);
    expect(values).toEqual(["stored-a.yml", "stored-b.yml"]);
    expect(notices.get()).toMatchObject({ text: "올리는 중… 2/2 · b.yml", pending: true });
  });

  it("stops at a file it cannot read, naming it, and posts nothing of it", async () => {
    const upload = vi.fn(async (file: File) => file.name);
    await expect(uploadAll([new File(["a"], "a.yml"), unreadable("gone.jar"), new File(["c"], "c.yml")], upload))
      .rejects.toBe("gone.jar를 읽을 수 없어요.");
    expect(upload.mock.calls.map(([f]) => f.name)).toEqual(["a.yml"]);
  });
});
