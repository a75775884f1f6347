// Browser mode's sign-in card, drawn without React: the page's first script
// draws it before the app's own code has come, so that a phone on a slow link
// types its name while the rest arrives. The app draws the same card when a
// session ends later (LoginCard).
import type { WebBridge } from "../bridge";
import { translate, translateBackendText } from "../i18n/runtime";

const SVG = "http://www.w3.org/2000/svg";

// the application mark of AppMark, as plain markup
function appMark(size: number): SVGSVGElement {
  const svg = document.createElementNS(SVG, "svg");
  for (const [name, value] of [["class", "app-mark"], ["width", String(size)], ["height", String(size)], ["viewBox", "0 0 128 128"], ["aria-hidden", "true"]])
    svg.setAttribute(name, value);
  const shapes: [string, Record<string, string>][] = [
    ["rect", { x: "5", y: "5", width: "118", height: "118", rx: "26", fill: "#18181B" }],
    ["rect", { x: "30", y: "34", width: "68", height: "15", rx: "5", fill: "#96969C" }],
    ["rect", { x: "30", y: "56", width: "68", height: "15", rx: "5", fill: "#E8E8EA" }],
    ["circle", { cx: "88", cy: "63.5", r: "3.6", fill: "#46BD77" }],
    ["rect", { x: "30", y: "78", width: "68", height: "15", rx: "5", fill: "#96969C" }],
  ];
  for (const [tag, attributes] of shapes) {
    const shape = document.createElementNS(SVG, tag);
    for (const [name, value] of Object.entries(attributes)) shape.setAttribute(name, value);
    svg.append(shape);
  }
  return svg;
}

function element<K extends keyof HTMLElementTagNameMap>(tag: K, props: Partial<HTMLElementTagNameMap[K]> = {}, ...children: (Node | string)[]): HTMLElementTagNameMap[K] {
  const el = Object.assign(document.createElement(tag), props);
  el.append(...children);
  return el;
}

function field(label: string, input: HTMLInputElement): HTMLLabelElement {
  return element("label", {}, element("span", { textContent: label }), input);
}

/**
 * Draws the card into `host` (in place of what it holds) and signs in with
 * the bridge; `onDone` runs once a sign-in succeeded. The card answers every
 * try itself, before the app's code has come: its language's dictionary, the
 * back end's sentences with it, is in before the card is drawn. Gives the
 * function that takes the card away.
 */
export function drawSignIn(host: HTMLElement, bridge: WebBridge, onDone: () => void): () => void {
  const name = element("input", { autocomplete: "username", autocapitalize: "none" });
  const password = element("input", { type: "password", autocomplete: "current-password" });
  const submit = element("button", { type: "submit", className: "btn primary", textContent: translate("로그인") });
  const form = element("form", { className: "web-login-card" },
    appMark(56),
    element("h1", { textContent: "Drovank" }),
    element("p", { textContent: translate("앱에서 만든 계정으로 로그인해주세요.") }),
    field(translate("계정 이름"), name),
    field(translate("비밀번호"), password),
    submit,
  );
  const card = element("main", { className: "web-login" }, form);
  let refusal: HTMLElement | null = null;
  let working = false;
  let gone = false;

  form.addEventListener("submit", (event) => {
    event.preventDefault();
    if (working) return;
    working = true;
    refusal?.remove();
    refusal = null;
    submit.disabled = true;
    submit.textContent = translate("확인하는 중…");
    void bridge.login(name.value, password.value).then((failure) => {
      working = false;
      submit.disabled = false;
      submit.textContent = translate("로그인");
      if (gone) return;
      if (!failure) return onDone();
      // inserted anew for each refusal, so a screen reader says each one
      refusal = element("div", { className: "web-login-bad", textContent: translateBackendText(failure) });
      refusal.setAttribute("role", "alert");
      submit.before(refusal);
    });
  });

  host.replaceChildren(card);
  if (window.innerWidth >= 900) name.focus();
  return () => {
    gone = true;
    card.remove();
  };
}
