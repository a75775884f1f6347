// The success (or pending) notice and the error notice in the bottom-right
// stack, and the busy action that most user actions run through.
import { errorText } from "../bridge";
import { createStore } from "../store";

export interface NoticeState {
  text: string | null;
  pending: boolean;
  leaving: boolean;
  serial: number;
  error: string | null;
  errorLeaving: boolean;
  errorSerial: number;
}

export const notices = createStore<NoticeState>({
  text: null,
  pending: false,
  leaving: false,
  serial: 0,
  error: null,
  errorLeaving: false,
  errorSerial: 0,
});

const LEAVE_MS = 220;
const noticeTimers: ReturnType<typeof setTimeout>[] = [];
const errorTimers: ReturnType<typeof setTimeout>[] = [];

function clearTimers(list: ReturnType<typeof setTimeout>[]) {
  for (const t of list) clearTimeout(t);
  list.length = 0;
}

function scheduleNotice(ms: number) {
  clearTimers(noticeTimers);
  noticeTimers.push(setTimeout(() => notices.set((s) => ({ ...s, leaving: true })), ms - LEAVE_MS));
  noticeTimers.push(setTimeout(() => notices.set((s) => ({ ...s, text: null, pending: false, leaving: false })), ms));
}

export function showNotice(text: string): void {
  const s = notices.get();
  const restart = s.text !== text || s.leaving;
  notices.set({ ...s, text, pending: false, leaving: false, serial: restart ? s.serial + 1 : s.serial });
  scheduleNotice(10_000);
}

export function showPending(text: string): void {
  const s = notices.get();
  notices.set({ ...s, text, pending: true, leaving: false, serial: s.serial + 1 });
  scheduleNotice(60_000);
}

export function finishPending(text: string): void {
  const s = notices.get();
  if (!s.text) return showNotice(text);
  notices.set({ ...s, text, pending: false, leaving: false });
  scheduleNotice(10_000);
}

export function dismissNotice(): void {
  if (!notices.get().text) return;
  clearTimers(noticeTimers);
  notices.set((s) => ({ ...s, leaving: true }));
  noticeTimers.push(setTimeout(() => notices.set((s) => ({ ...s, text: null, pending: false, leaving: false })), LEAVE_MS));
}

export function showError(text?: string | null): void {
  if (!text) return clearError();
  clearTimers(errorTimers);
  notices.set((s) => ({ ...s, error: text, errorLeaving: false, errorSerial: s.errorSerial + 1 }));
  errorTimers.push(setTimeout(() => notices.set((s) => ({ ...s, errorLeaving: true })), 16_000 - LEAVE_MS));
  errorTimers.push(setTimeout(() => notices.set((s) => ({ ...s, error: null, errorLeaving: false })), 16_000));
}

/** Takes the error notice away only while it is still the one shown as `serial`. */
export function clearShownError(serial: number): void {
  const now = notices.get();
  if (now.error !== null && now.errorSerial === serial) clearError();
}

export function clearError(): void {
  clearTimers(errorTimers);
  notices.set((s) => ({ ...s, error: null, errorLeaving: false }));
}

export function dismissError(): void {
  clearTimers(errorTimers);
  notices.set((s) => ({ ...s, errorLeaving: true }));
  errorTimers.push(setTimeout(() => notices.set((s) => ({ ...s, error: null, errorLeaving: false })), LEAVE_MS));
}

/** What `pending` gives, or null once its failure is shown as the error notice. */
export function orShownError<T>(pending: Promise<T>): Promise<T | null> {
  return pending.catch((error: unknown) => {
    showError(errorText(error));
    return null;
  });
}

// The full reload of the server lists, set by the main window.
let reloadAll: () => Promise<void> = async () => {};
export function setReloadAll(reload: () => Promise<void>): void {
  reloadAll = reload;
}

/** Runs a user action: notices around it, the lists reloaded after success. */
export async function busy(action: () => Promise<unknown>, success?: string, pending?: string): Promise<boolean> {
  clearError();
  if (pending) showPending(pending);
  try {
    await action();
  } catch (error) {
    if (pending) dismissNotice();
    showError(errorText(error));
    return false;
  }
  if (success) {
    if (pending) finishPending(success);
    else showNotice(success);
  } else if (pending) {
    dismissNotice();
  }
  await reloadAll();
  return true;
}
