// The one dialog drawing that serves confirm, prompt and choose.
import { translate } from "../i18n/runtime";
import { createStore } from "../store";

export interface DialogRequest {
  title: string;
  body?: string;
  confirmLabel: string;
  cancelLabel?: string;
  danger?: boolean;
  input?: { label: string; value: string };
  choices?: { value: string; label: string }[];
  value?: string;
  resolve(answer: string | null): void;
}

export const dialog = createStore<DialogRequest | null>(null);

function ask(request: Omit<DialogRequest, "resolve">): Promise<string | null> {
  return new Promise((resolve) => {
    // a request that replaces an open one answers it with nothing
    dialog.get()?.resolve(null);
    let settled = false;
    const open: DialogRequest = {
      ...request,
      resolve(answer) {
        if (settled) return;
        settled = true;
        if (dialog.get() === open) dialog.set(null);
        resolve(answer);
      },
    };
    dialog.set(open);
  });
}

export async function confirm(title: string, body: string, confirmLabel: string, danger = false, cancelLabel?: string): Promise<boolean> {
  return (await ask({ title, body, confirmLabel, danger, cancelLabel })) === "yes";
}

export async function prompt(title: string, label: string, value: string, confirmLabel: string, danger = false): Promise<string | null> {
  const answer = await ask({ title, confirmLabel, danger, input: { label, value } });
  return answer === null ? null : answer.trim();
}

export function choose(title: string, body: string, choices: { value: string; label: string }[], value?: string): Promise<string | null> {
  return ask({ title, body, confirmLabel: translate("다운로드"), choices, value });
}
