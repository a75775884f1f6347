// The crash screen: a drawing failure replaces the guarded area with a way back.
import { Component, type ErrorInfo, type ReactNode } from "react";
import { translate } from "../i18n/runtime";

interface Props {
  children: ReactNode;
  onReset?: () => void;
}

export class CrashGuard extends Component<Props, { error: Error | null }> {
  state = { error: null as Error | null };

  static getDerivedStateFromError(error: Error) {
    return { error };
  }

  componentDidCatch(error: Error, info: ErrorInfo) {
    console.error(translate("화면을 그리는 중 오류가 났어요."), error, info.componentStack);
  }

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <div className="crash-screen" role="alert">
        <h2>{translate("화면을 그리는 중 문제가 생겼어요.")}</h2>
        <p>{translate("서버 파일은 그대로예요. 아래에서 돌아가거나, 창을 닫았다 다시 열어 보세요.")}</p>
        <pre>{String(error.message ?? error)}</pre>
        <div className="crash-actions">
          <button
            type="button"
            className="btn primary"
            onClick={() => {
              this.setState({ error: null });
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
