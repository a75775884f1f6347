// Draws the one pending confirm, prompt or choose request.
import { useEffect, useRef, useState, type FormEvent } from "react";
import { Dialog } from "radix-ui";
import { translate } from "../i18n/runtime";
import { useStore } from "../store";
import { dialog, type DialogRequest } from "./dialogs";
import { useFocusReturn } from "./focusReturn";

function Body({ request }: { request: DialogRequest }) {
  const [text, setText] = useState(request.input?.value ?? "");
  const [choice, setChoice] = useState(request.value ?? request.choices?.[0]?.value ?? "");
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    field.current?.focus();
    field.current?.select();
  }, []);
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (request.input) {
      if (text.trim()) request.resolve(text.trim());
    } else if (request.choices) request.resolve(choice);
    else request.resolve("yes");
  };
  return (
    <form onSubmit={submit}>
      <Dialog.Title className="dialog-title">{request.title}</Dialog.Title>
      {request.body ? <Dialog.Description className="dialog-body">{request.body}</Dialog.Description> : <Dialog.Description />}
      {request.choices && (
        <div className="dialog-choices" role="radiogroup">
          {request.choices.map((c) => (
            <label key={c.value} className={`dialog-choice${c.value === choice ? " selected" : ""}`}>
              <input type="radio" name="choice" checked={c.value === choice} onChange={() => setChoice(c.value)} />
              {c.label}
            </label>
          ))}
        </div>
      )}
      {request.input && (
        <label className="dialog-field">
          <span>{request.input.label}</span>
          <input ref={field} value={text} onChange={(e) => setText(e.target.value)} />
        </label>
      )}
      <div className="dialog-actions">
        <button type="button" className="btn" onClick={() => request.resolve(null)}>
          {request.cancelLabel ?? translate("취소")}
        </button>
        <button type="submit" className={`btn ${request.danger ? "danger" : "primary"}`} disabled={Boolean(request.input) && !text.trim()}>
          {request.confirmLabel}
        </button>
      </div>
    </form>
  );
}

export function DialogHost() {
  const request = useStore(dialog);
  return request ? <OpenDialog request={request} /> : null;
}

function OpenDialog({ request }: { request: DialogRequest }) {
  const giveFocusBack = useFocusReturn();
  return (
    <Dialog.Root open onOpenChange={(open) => !open && request.resolve(null)}>
      <Dialog.Portal>
        <Dialog.Overlay className="overlay" />
        <Dialog.Content className="dialog" aria-describedby={undefined} onCloseAutoFocus={giveFocusBack}>
          <Body key={request.title} request={request} />
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
