// Files a browser hands to the program: each is streamed to the web server's
// upload route on its own, however large, and the commands that use them
// take the references the route answers. (A file inside a command's body
// would have to fit in what one caller may hold in memory at once.)
import { errorText, web } from "../bridge";
import { translate } from "../i18n/runtime";
import { dismissNotice, showError, showPending } from "./notices";

/** Whether the first byte of a picked file can still be read. */
function readable(file: File): Promise<boolean> {
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(true);
    reader.onerror = () => resolve(false);
    reader.readAsArrayBuffer(file.slice(0, 1));
  });
}

/**
 * Posts each file to the upload route in turn; the values in order. A file
 * the page cannot read (gone or locked since it was picked) says so, rather
 * than passing for a failed upload.
 */
export async function uploadAll(files: readonly File[], upload: (file: File) => Promise<string>): Promise<string[]> {
  const values: string[] = [];
  for (const [i, file] of files.entries()) {
    showPending(translate("올리는 중… {0}/{1} · {2}", [i + 1, files.length, file.name]));
    if (!(await readable(file))) throw translate("{0}을(를) 읽을 수 없어요.", [file.name]);
    values.push(await upload(file));
  }
  return values;
}

/** The same through this page's web bridge: the upload references, in order. */
export function uploadToProgram(files: readonly File[]): Promise<string[]> {
  const bridge = web();
  if (!bridge) return Promise.reject(translate("웹에서는 할 수 없는 일이에요."));
  return uploadAll(files, (file) => bridge.uploadFile(file));
}

/** One file, its notice gone again once it is up (or failed): its reference. */
export async function uploadOne(file: File): Promise<string> {
  try {
    const [reference] = await uploadToProgram([file]);
    return reference;
  } finally {
    dismissNotice();
  }
}

/** The files for a screen: their references, or null once the failure is shown. */
export async function uploadOrShowError(files: readonly File[]): Promise<string[] | null> {
  try {
    return await uploadToProgram(files);
  } catch (error) {
    dismissNotice();
    showError(errorText(error));
    return null;
  }
}
