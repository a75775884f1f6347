// The crash screen: a drawing failure replaces the guarded area with a way back.
import { Component, type ErrorInfo, type ReactNode } from "react";
import { translate } from "../i18n/runtime";

interface Props {
  children: ReactNode;
  onReset?: () => void;
}

// anything may be thrown, null included, so the failure is its own flag
export class CrashGuard extends Component<Props, { failed: boolean; error: unknown }> {
  state = { failed: false, error: null as unknown };

  static getDerivedStateFromError(error: unknown) {
    return { failed: true, error };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error(translate("화면을 그리는 중 오류가 났어요."), error, info.componentStack);
  }

  render() {
    const { failed, error } = this.state;
    if (!failed) return this.props.children;
    return (
      <div className="crash-screen" role="alert">
        <h2>{translate("화면을 그리는 중 문제가 생겼어요.")}</h2>
        <p>{translate("서버 파일은 그대로예요. 아래에서 돌아가거나, 창을 닫았다 다시 열어 보세요.")}</p>
        <pre>{error instanceof Error ? error.message : String(error)}</pre>
        <div className="crash-actions">
          <button
            type="button"
            className="btn primary"
            onClick={() => {
              this.setState({ failed: false, error: null });
              this.props.onReset?.();
            }}
          >
            {translate("목록으로 돌아가기")}
          </button>
          <button type="button" className="btn" onClick={() => location.reload()}>
            {translate("새로 고치기")}
          </button>
        </div>
      </div>
    );
  }
}
