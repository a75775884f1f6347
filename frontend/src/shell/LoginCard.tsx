// Browser mode's login card, shown once at start while the session is gone.
import { useEffect, useRef, useState, type FormEvent } from "react";
import type { WebBridge } from "../bridge";
import { translate, translateBackendText } from "../i18n/runtime";
import { AppMark } from "./AppMark";

export function LoginCard({ bridge, onDone }: { bridge: WebBridge; onDone: () => void }) {
  const [name, setName] = useState("");
  const [password, setPassword] = useState("");
  const [error, setError] = useState("");
  const [working, setWorking] = useState(false);
  const nameField = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (window.innerWidth >= 900) nameField.current?.focus();
  }, []);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (working) return;
    setError("");
    setWorking(true);
    const failure = await bridge.login(name, password);
    setWorking(false);
    if (failure) setError(translateBackendText(failure));
    else onDone();
  };

  return (
    <main className="web-login">
      <form className="web-login-card" onSubmit={submit}>
        <AppMark size={56} />
        <h1>Drovank</h1>
        <p>{translate("앱에서 만든 계정으로 로그인해주세요.")}</p>
        <label>
          <span>{translate("계정 이름")}</span>
          <input ref={nameField} value={name} onChange={(e) => setName(e.target.value)} autoComplete="username" autoCapitalize="none" />
        </label>
        <label>
          <span>{translate("비밀번호")}</span>
          <input type="password" value={password} onChange={(e) => setPassword(e.target.value)} autoComplete="current-password" />
        </label>
        {/* inserted anew for each refusal, so a screen reader says each one */}
        {error && <div className="web-login-bad" role="alert">{error}</div>}
        <button type="submit" className="btn primary" disabled={working}>
          {working ? translate("확인하는 중…") : translate("로그인")}
        </button>
      </form>
    </main>
  );
}
