// The Java runtimes the application downloads for a server, and the window's
// chooser of a java program already on this computer.
import type { JavaRuntime } from "../bindings";
import { api } from "../api";
import { errorText, openNativeFile } from "../bridge";
import { translate } from "../i18n/runtime";
import { choose } from "../shell/dialogs";
import { clearError, orShownError, showError, showNotice } from "../shell/notices";
import { createStore } from "../store";

export const JAVA_MAJORS = [8, 11, 17, 21, 25];

/** True while a download runs; one at a time, from whichever server asked. */
export const javaDownloading = createStore(false);

/** The listed major a server needing `needed` starts from: that one, or the next one up. */
export function preselectedMajor(needed: number | null): number | undefined {
  if (needed === null) return undefined;
  return JAVA_MAJORS.find((m) => m >= needed);
}

/**
 * Asks for the version (the server's own preselected), downloads it and hands
 * the runtime to `use` before the success notice. Null when nothing came.
 */
export async function downloadJavaFor(serverId: string, use: (runtime: JavaRuntime) => void | Promise<void>): Promise<JavaRuntime | null> {
  if (!api.downloadJava || javaDownloading.get()) return null;
  const needed = await (api.requiredJava?.(serverId) ?? Promise.resolve(null)).catch(() => null);
  const picked = await choose(
    translate("설치하고 싶은 Java의 버전을 선택해주세요"),
    translate("컴퓨터에는 설치되지 않으며 Adoptium에서 다운로드하여 Drovank 폴더에 넣어요."),
    JAVA_MAJORS.map((m) => ({ value: String(m), label: `Java ${m}` })),
    preselectedMajor(typeof needed === "number" ? needed : null)?.toString(),
  );
  if (!picked) return null;
  javaDownloading.set(true);
  clearError();
  try {
    const runtime = await api.downloadJava(Number(picked));
    await use(runtime);
    showNotice(translate("Java {0}을(를) 받아서 이 서버에 물렸어요.", [runtime.major]));
    return runtime;
  } catch (error) {
    showError(errorText(error));
    return null;
  } finally {
    javaDownloading.set(false);
  }
}

/** The window's file chooser for a java program: its path, or null. */
export function pickJavaFile(): Promise<string | null> {
  return orShownError(
    openNativeFile({ title: translate("java 실행 파일 선택"), filters: [{ name: translate("Java 실행 파일"), names: ["java"] }] }),
  );
}
