// The bottom-right stack: the update offer above the notices, and the back
// end's sentences as they read there.
import { cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeWindowShell } from "../test-shell";

async function stackWith(windowed: boolean) {
  vi.resetModules();
  if (windowed) window.ovBridge = fakeWindowShell(async () => null);
  const [{ NoticeStack }, { updateState }, { showNotice, showError }] = await Promise.all([
    import("./NoticeStack"),
    import("../settings/update"),
    import("./notices"),
  ]);
  updateState.set({ stage: "found", version: "0.9.0", notes: "고친 것들" } as never);
  showNotice("저장했어요.");
  showError("안 됐어요.");
  return render(<NoticeStack />).container;
}

describe("the update banner", () => {
  afterEach(() => {
    cleanup();
    delete window.ovBridge;
  });

  it("stands in the stack between the toasts and the notices", async () => {
    const view = await stackWith(true);
    const stack = view.querySelector(".notice-stack")!;
    const order = [...stack.children].map((c) => (c.classList.contains("update-banner") ? "update" : c.getAttribute("role")));
    expect(order).toEqual(["update", "status", "alert"]);
  });

  it("is not drawn in a browser, which has no updater", async () => {
    const view = await stackWith(false);
    expect(view.querySelector(".update-banner")).toBeNull();
  });
});

// The back end writes its particles both ways; the screen says the one the name takes.
describe("a back-end sentence on screen", () => {
  afterEach(() => cleanup());

  it("reads with its particles settled in the notices and in a form's refusal, in Korean", async () => {
    vi.resetModules();
    const [{ NoticeStack }, { showNotice, showError }, { useFormError }] = await Promise.all([
      import("./NoticeStack"),
      import("./notices"),
      import("./formErrors"),
    ]);
    const NO_FIELDS = {};
    showNotice("Java 17을(를) 제거했어요.");
    showError("시작 파일 launch.sh을(를) 서버 폴더에서 찾을 수 없어요.");
    function Form() {
      const error = useFormError(NO_FIELDS);
      return (
        <form>
          {error.general()}
          <button type="button" onClick={() => error.fail("server.properties이(가) 이미 있어요.")}>save</button>
        </form>
      );
    }
    const view = render(<><NoticeStack /><Form /></>);
    fireEvent.click(view.getByText("save"));
    expect(view.getByRole("status").textContent).toBe("Java 17을 제거했어요.");
    expect(view.getByRole("status").getAttribute("aria-label")).toBe("Java 17을 제거했어요.");
    expect((await view.findAllByRole("alert")).map((a) => a.textContent)).toEqual([
      "시작 파일 launch.sh를 서버 폴더에서 찾을 수 없어요.",
      "server.properties가 이미 있어요.",
    ]);
  });
});
