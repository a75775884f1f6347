// The crash screen replaces whatever failed to draw, whatever was thrown.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CrashGuard } from "./CrashGuard";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("the crash screen", () => {
  it.each([
    ["an error", new Error("boom"), "boom"],
    ["a text", "bad state", "bad state"],
    ["nothing at all", undefined, "undefined"],
    ["null", null, "null"],
  ])("replaces the area when drawing throws %s, and the way back draws it again", (_, thrown, shown) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    let broken = true;
    const Part = () => {
      if (broken) throw thrown;
      return <p>drawn</p>;
    };
    const reset = vi.fn();
    render(<CrashGuard onReset={reset}><Part /></CrashGuard>);
    expect(document.querySelector(".crash-screen h2")?.textContent).toBe("화면을 그리는 중 문제가 생겼어요.");
    expect(document.querySelector(".crash-screen pre")?.textContent).toBe(shown);
    expect(console.error).toHaveBeenCalledWith("화면을 그리는 중 오류가 났어요.", thrown, expect.any(String));
    broken = false;
    fireEvent.click(screen.getByRole("button", { name: "목록으로 돌아가기" }));
    expect(screen.getByText("drawn")).toBeTruthy();
    expect(reset).toHaveBeenCalledOnce();
  });
});
