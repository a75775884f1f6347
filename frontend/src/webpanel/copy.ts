// Copying an address to the clipboard, with the copy mark that turns the
// button's icon into a check for a moment.
import { useEffect, useState } from "react";
import { translate } from "../i18n/runtime";
import { copyWithNotice } from "../shell/clipboard";

export type CopyKey = "web-in" | "web-out" | "playit";
export const COPY_MARK_MS = 1400;

export function useCopyMark(): { mark: CopyKey | null; set(mark: CopyKey): void } {
  const [mark, setMark] = useState<CopyKey | null>(null);
  useEffect(() => {
    if (!mark) return;
    const timer = setTimeout(() => setMark(null), COPY_MARK_MS);
    return () => clearTimeout(timer);
  }, [mark]);
  return { mark, set: setMark };
}

export async function copyAddress(address: string, key: CopyKey, marks: { set(mark: CopyKey): void }): Promise<void> {
  if (!address) return;
  if (await copyWithNotice(address, translate("주소를 복사했어요!"), translate("주소를 복사하지 못했어요."))) marks.set(key);
}
