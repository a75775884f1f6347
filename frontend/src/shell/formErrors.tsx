// A refusal of a form's save, shown where the form is: beside the field it is
// about (the field marked invalid and described by it), or above the form's
// buttons when it is about no one field. It lives with the form: closing the
// form takes it away, and editing the field it names clears it.
import { useCallback, useId, useState } from "react";
import { errorText } from "../bridge";
import { translateBackendText } from "../i18n/runtime";
import { clearError } from "./notices";

export interface FormError<K extends string> {
  /** Shows a refusal: by its field when `fields` names one for the text. */
  fail(text: string): void;
  /** Takes the refusal away (all of it, or only when it is about `key`). */
  clear(key?: K): void;
  /** Runs a save with no refusal in sight, here or in the corner; what refuses it is shown here. Whether it went through. */
  attempt(call: () => Promise<unknown>): Promise<boolean>;
  /** The props that mark a field while the refusal is about it. */
  field(key: K): { "aria-invalid"?: true; "aria-describedby"?: string };
  /** The refusal by its field, where `key` is the one it is about. */
  at(key: K): React.ReactNode;
  /** A refusal about no one field, for the place above the buttons. */
  general(): React.ReactNode;
  text: string | null;
}

/** `fields`: the back end's sentences that are about one field, each to its key. */
export function useFormError<K extends string>(fields: Readonly<Record<string, K>>): FormError<K> {
  const [shown, setShown] = useState<{ text: string; key: K | null } | null>(null);
  const id = useId();
  // only the table's own rows name a field: a text such as "constructor" is about none
  const fail = useCallback((text: string) => setShown({ text, key: Object.hasOwn(fields, text) ? fields[text] : null }), [fields]);
  const clear = useCallback((key?: K) => setShown((s) => (s && (key === undefined || s.key === key) ? null : s)), []);
  const message = (key: string) => (
    <p className="field-error form-error" id={`${id}-${key}`} role="alert">{translateBackendText(shown!.text)}</p>
  );
  return {
    text: shown?.text ?? null,
    fail,
    clear,
    attempt: async (call) => {
      clearError();
      clear();
      try {
        await call();
        return true;
      } catch (error) {
        fail(errorText(error));
        return false;
      }
    },
    field: (key) => (shown?.key === key ? { "aria-invalid": true, "aria-describedby": `${id}-${key}` } : {}),
    at: (key) => (shown?.key === key ? message(key) : null),
    general: () => (shown && shown.key === null ? message("form") : null),
  };
}
