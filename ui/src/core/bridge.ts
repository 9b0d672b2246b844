// The page's only access to the desktop shell. Before any page script runs the
// shell sets `window.__odlInApp = true` and defines `window.__odl` with two
// functions: `invoke` calls one of the application's commands and `listen`
// subscribes to one of its events. In an ordinary browser neither exists.

/** What `listen` hands to an event handler. */
export interface ShellEvent {
  payload: unknown;
}

/** Removes the listener that `listen` installed. */
export type Unlisten = () => void;

export interface ShellBridge {
  /** Resolves with the reply's JSON value; rejects with the error text (a string). */
  invoke(command: string, args: object): Promise<unknown>;
  listen(event: string, handler: (event: ShellEvent) => void): Promise<Unlisten>;
}

declare global {
  interface Window {
    __odlInApp?: boolean;
    __odl?: ShellBridge;
  }
}

/** True when the page runs inside the desktop application; read once at load. */
export const inApp: boolean = typeof window !== "undefined" && window.__odlInApp === true;

function shell(): ShellBridge {
  const bridge = window.__odl;
  if (!inApp || bridge === undefined) {
    throw new Error("the desktop shell bridge is missing");
  }
  return bridge;
}

/** Calls a shell command. Only `dispatch` (through `sendRequest`) and `keyboard_state` exist. */
export function invoke(command: string, args: object = {}): Promise<unknown> {
  try {
    return shell().invoke(command, args);
  } catch (error) {
    return Promise.reject(error);
  }
}

/** Subscribes to one of the back end's events. */
export function listen(event: string, handler: (event: ShellEvent) => void): Promise<Unlisten> {
  try {
    return shell().listen(event, handler);
  } catch (error) {
    return Promise.reject(error);
  }
}
