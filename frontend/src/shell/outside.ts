// Addresses that leave the app: web pages, mail addresses and phone numbers.
import { errorText, openAddress } from "../bridge";
import { translate } from "../i18n/runtime";
import { showError } from "./notices";

export function isOutsideAddress(url: string): boolean {
  return /^(https?:\/\/|mailto:|tel:)/i.test(url);
}

/** Opens the address with the desktop's or the browser's handler; a failure becomes the error notice. */
export function openOutside(url: string): void {
  if (!isOutsideAddress(url)) {
    showError(translate("이 주소는 열 수 없어요: {0}", [url]));
    return;
  }
  openAddress(url).catch((error: unknown) => showError(errorText(error)));
}
