// The front end's one road to the back end: the window's bridge when the page
// runs inside the application, the web API otherwise.

type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

interface WindowBridge {
  invoke: Invoke;
}

declare global {
  interface Window {
    ovBridge?: WindowBridge;
  }
}

/** Runs one back-end command; rejects with the error text. */
export async function call<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = window.ovBridge;
  if (!bridge) throw "브리지 없음";
  return (await bridge.invoke(command, args)) as T;
}
