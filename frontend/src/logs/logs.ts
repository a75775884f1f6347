// The logs tab's small rules: the files its picker offers, the question asked
// before a log is shared, and the entries a refresh has in common with those
// already drawn.
import type { LogFile, ParsedLogEntry, SharePreview } from "../bindings";
import { msg, translate } from "../i18n/runtime";

export const TIMELINE_KINDS = [msg("전체"), msg("접속"), msg("퇴장"), msg("채팅"), msg("명령"), msg("사망"), msg("오류")] as const;

/**
 * The picker's files: those the server lists, in its order (latest.log
 * first), and the file shown ahead of them when it is not among them (a log
 * moved aside just as the list was read, a file chosen on another server),
 * so that the picker always names the file whose lines are shown.
 */
export function pickerFiles(listed: readonly LogFile[], shown: string): LogFile[] {
  if (listed.some((f) => f.fileName === shown)) return [...listed];
  return [{ fileName: shown, compressed: shown.endsWith(".gz"), sizeBytes: 0, modifiedAt: 0 }, ...listed];
}

/** The body of the share question: where it goes, then what is masked. */
export function shareQuestion(fileName: string, preview: SharePreview | null): string {
  let body = translate("{0}을(를) 공개 로그 공유 사이트에 올려요. 주소를 아는 사람은 누구나 볼 수 있어요.", [fileName]);
  if (!preview) return `${body}\n\n${translate("IP·홈 경로·비밀값은 가려서 올려요.")}`;
  const { ips, paths, secrets } = preview.masked;
  body += `\n\n${translate("{0}줄 · IP {1}곳, 홈 경로 {2}곳, 비밀값 {3}곳을 가려요.", [preview.lines, ips, paths, secrets])}`;
  if (ips + paths + secrets > 0 && preview.sample.length > 0) body += `\n\n${translate("가린 예:")}\n${preview.sample.map((l) => `  ${l}`).join("\n")}`;
  return body;
}

const sameEntry = (a: ParsedLogEntry, b: ParsedLogEntry) =>
  a.line === b.line && a.level === b.level && a.event === b.event && a.source === b.source;

/**
 * A refresh of a log's last entries, with those it shares with the end of
 * the entries drawn before taken from them, so that their rows stay as they
 * are drawn (a selection in them too); the entries drawn before themselves
 * when nothing changed. A log of lines that repeat costs a few looks at each
 * entry at most, and then nothing is kept.
 */
export function keepDrawnEntries(drawn: ParsedLogEntry[], next: ParsedLogEntry[]): ParsedLogEntry[] {
  let looks = 4 * (drawn.length + next.length);
  // the fewest entries dropped from the front: the log grew by as many
  for (let dropped = Math.max(0, drawn.length - next.length); dropped < drawn.length && looks > 0; dropped++) {
    const shared = drawn.length - dropped;
    let i = 0;
    while (i < shared && looks-- > 0 && sameEntry(drawn[dropped + i], next[i])) i++;
    if (i < shared) continue;
    if (dropped === 0 && shared === next.length) return drawn;
    return drawn.slice(dropped).concat(next.slice(shared));
  }
  return next;
}
