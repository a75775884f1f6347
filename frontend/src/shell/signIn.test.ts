// The sign-in card the page's first script draws: what it sends, what it says
// while it waits and when refused, and that it goes once signed in.
import { afterEach, describe, expect, it, vi } from "vitest";
import type { WebBridge } from "../bridge";
import { loadDictionary, resetForTests, setLanguage } from "../i18n/runtime";
import { drawSignIn } from "./signIn";

function bridge(answers: string[]) {
  const sent: [string, string][] = [];
  const pending: ((failure: string) => void)[] = [];
  const login = vi.fn((name: string, password: string) => {
    sent.push([name, password]);
    return new Promise<string>((done) => pending.push(done));
  });
  return { bridge: { login } as unknown as WebBridge, sent, answer: () => pending.shift()!(answers.shift()!) };
}

const host = () => document.body.appendChild(document.createElement("div"));
const flush = () => new Promise((done) => setTimeout(done, 0));
const submit = () => document.querySelector("form")!.dispatchEvent(new Event("submit", { cancelable: true, bubbles: true }));
const type = (selector: string, text: string) => {
  const input = document.querySelector<HTMLInputElement>(selector)!;
  input.value = text;
};

afterEach(() => {
  document.body.replaceChildren();
  resetForTests();
});

describe("the sign-in card", () => {
  it("sends the name and password as typed, waits, says each refusal anew, and calls done once signed in", async () => {
    const { bridge: b, sent, answer } = bridge(["이름이나 비밀번호가 맞지 않아요.", ""]);
    const done = vi.fn();
    const remove = drawSignIn(host(), b, done);
    expect(document.querySelector("main.web-login > form.web-login-card h1")!.textContent).toBe("Drovank");
    type('input[autocomplete="username"]', " mom ");
    type('input[type="password"]', "wrong ");
    submit();
    const button = document.querySelector<HTMLButtonElement>('button[type="submit"]')!;
    expect([button.disabled, button.textContent]).toEqual([true, "확인하는 중…"]);
    submit();
    expect(sent).toEqual([[" mom ", "wrong "]]);
    answer();
    await flush();
    const first = document.querySelector('.web-login-bad[role="alert"]')!;
    expect(first.textContent).toBe("이름이나 비밀번호가 맞지 않아요.");
    expect([button.disabled, button.textContent]).toEqual([false, "로그인"]);
    submit();
    expect(document.querySelector(".web-login-bad")).toBeNull();
    answer();
    await flush();
    expect(done).toHaveBeenCalledTimes(1);
    remove();
    expect(document.querySelector(".web-login")).toBeNull();
  });

  it("speaks the chosen language once its dictionary is in", async () => {
    await setLanguage("en", undefined);
    await loadDictionary("en");
    drawSignIn(host(), bridge([]).bridge, () => {});
    const texts = [...document.querySelectorAll(".web-login-card :is(p, span, button)")].map((el) => el.textContent);
    expect(texts).toEqual(["Sign in with an account made in the app.", "Account name", "Password", "Sign in"]);
  });
});
