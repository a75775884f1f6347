// While a screen the user opened brings its code and its first answers,
// the polls of the screens behind it wait: on a slow link they would share
// it with what the user is waiting for.
import { callsInFlight } from "../bridge";

let opening = 0;
const QUIET_MS = 150;
const MOST_MS = 15_000;

/** Whether a poll should let this round pass. */
export function givingWay(): boolean {
  return opening > 0;
}

/** Polls give way until `code` is in and the calls it started have been answered (15 s at most). */
export function giveWayWhile(code: Promise<unknown>): void {
  opening += 1;
  const began = Date.now();
  let done = false;
  const end = () => {
    if (done) return;
    done = true;
    opening -= 1;
  };
  const watch = () => {
    if (done) return;
    if (callsInFlight() === 0 || Date.now() - began >= MOST_MS) return end();
    setTimeout(watch, QUIET_MS);
  };
  // the tab draws, then asks: its first calls start after a frame
  void code.then(() => setTimeout(watch, QUIET_MS), end);
  setTimeout(end, MOST_MS);
}
