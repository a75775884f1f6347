// A panel schedule's five cron fields, read into the repetition the form offers
// and written back from it.
import { msg, translate } from "../i18n/runtime";

export interface CronFields {
  minute: string;
  hour: string;
  day_of_month: string;
  month: string;
  day_of_week: string;
}

export type Repetition =
  | { kind: "daily"; hour: number; minute: number }
  | { kind: "weekly"; days: number[]; hour: number; minute: number }
  | { kind: "hours"; every: number }
  | { kind: "minutes"; every: number }
  | { kind: "custom" };

export const DAY_NAMES = [msg("일요일"), msg("월요일"), msg("화요일"), msg("수요일"), msg("목요일"), msg("금요일"), msg("토요일")];

const digits = /^\d+$/;

/** "*" is every 1, "*\/N" every N; anything else is not a step. */
function step(field: string): number | null {
  if (field === "*") return 1;
  const m = /^\*\/(\d+)$/.exec(field);
  return m ? Number(m[1]) : null;
}

function weekDays(field: string): number[] | null {
  const parts = field.split(",");
  if (!parts.every((p) => digits.test(p) && Number(p) <= 7)) return null;
  const days: number[] = [];
  for (const p of parts) {
    const day = Number(p) % 7;
    if (!days.includes(day)) days.push(day);
  }
  return days;
}

export function readRepetition(f: CronFields): Repetition {
  if (f.day_of_month !== "*" || f.month !== "*") return { kind: "custom" };
  const minuteStep = step(f.minute);
  if (f.day_of_week === "*" && f.hour === "*" && minuteStep !== null) return { kind: "minutes", every: minuteStep };
  const hourStep = step(f.hour);
  if (f.day_of_week === "*" && f.minute === "0" && hourStep !== null) return { kind: "hours", every: hourStep };
  if (digits.test(f.minute) && digits.test(f.hour)) {
    const hour = Number(f.hour);
    const minute = Number(f.minute);
    if (f.day_of_week === "*") return { kind: "daily", hour, minute };
    const days = weekDays(f.day_of_week);
    if (days) return { kind: "weekly", days, hour, minute };
  }
  return { kind: "custom" };
}

/** The five fields of a repetition; custom keeps the fields it is given. */
export function writeRepetition(r: Repetition, current: CronFields): CronFields {
  const rest = { day_of_month: "*", month: "*" };
  switch (r.kind) {
    case "daily":
      return { minute: String(r.minute), hour: String(r.hour), ...rest, day_of_week: "*" };
    case "hours":
      return { minute: "0", hour: r.every <= 1 ? "*" : `*/${r.every}`, ...rest, day_of_week: "*" };
    case "minutes":
      return { minute: r.every <= 1 ? "*" : `*/${r.every}`, hour: "*", ...rest, day_of_week: "*" };
    case "weekly": {
      // minute and hour come from the time; a "*" there would fire every minute of the day
      const days = [...r.days].sort((a, b) => a - b);
      return { minute: String(r.minute), hour: String(r.hour), ...rest, day_of_week: days.length ? days.join(",") : "*" };
    }
    case "custom":
      return { ...current };
  }
}

/** What choosing a kind starts from. */
export function startingRepetition(kind: Repetition["kind"]): Repetition {
  switch (kind) {
    case "daily":
      return { kind, hour: 4, minute: 0 };
    case "weekly":
      return { kind, days: [0], hour: 4, minute: 0 };
    case "hours":
      return { kind, every: 6 };
    case "minutes":
      return { kind, every: 30 };
    case "custom":
      return { kind };
  }
}

const two = (n: number) => String(n).padStart(2, "0");
export const clock = (hour: number, minute: number) => `${two(hour)}:${two(minute)}`;

export function cronText(f: CronFields): string {
  return [f.minute, f.hour, f.day_of_month, f.month, f.day_of_week].join(" ");
}

export function describeCron(f: CronFields): string {
  const r = readRepetition(f);
  switch (r.kind) {
    case "daily":
      return translate("매일 {0}", [clock(r.hour, r.minute)]);
    case "hours":
      return r.every <= 1 ? translate("매시 정각") : translate("{0}시간마다 (정각)", [r.every]);
    case "minutes":
      return r.every <= 1 ? translate("1분마다") : translate("{0}분마다", [r.every]);
    case "weekly":
      return translate("매주 {0} {1}", [r.days.map((d) => translate(DAY_NAMES[d])).join("·"), clock(r.hour, r.minute)]);
    case "custom":
      return cronText(f);
  }
}
