// Addresses that leave the app: web pages, mail addresses and phone numbers.
import { errorText, openAddress } from "../bridge";
import { showError } from "./notices";

export function isOutsideAddress(url: string): boolean {
  return /^(https?:\/\/|mailto:|tel:)/i.test(url);
}

/** Opens the address with the desktop's or the browser's handler; a failure becomes the error notice. */
export function openOutside(url: string): void {
  if (!isOutsideAddress(url)) {
    showError(`이 주소는 열 수 없어요: ${url}`);
    return;
  }
  openAddress(url).catch((error: unknown) => showError(errorText(error)));
}
