// A stand-in for the desktop shell's bridge in tests. Install it, then import
// the page modules afresh (vi.resetModules), because the in-app flag is read
// once when the bridge module loads.
import type { ShellBridge, ShellEvent } from "../core/bridge";

export interface ShellCall {
  command: string;
  args: Record<string, unknown>;
}

export type ShellAnswer = (call: ShellCall) => unknown;

export interface FakeShell {
  /** Every invoke in order. */
  readonly calls: ShellCall[];
  /** The `request` objects of the `dispatch` calls, in order. */
  requests(): Record<string, unknown>[];
  /** Sets how invoke answers: a returned promise settles the call, a thrown value rejects it. */
  answer(answer: ShellAnswer): void;
  /** Delivers an event to its listeners. */
  emit(event: string, payload: unknown): void;
  listenerCount(event: string): number;
}

export function installShell(answer: ShellAnswer = () => true): FakeShell {
  const calls: ShellCall[] = [];
  const listeners = new Map<string, Set<(event: ShellEvent) => void>>();
  let current = answer;
  const bridge: ShellBridge = {
    invoke(command, args) {
      const call = { command, args: args as Record<string, unknown> };
      calls.push(call);
      try {
        return Promise.resolve(current(call));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      set.add(handler);
      return Promise.resolve(() => {
        set.delete(handler);
      });
    },
  };
  window.__odlInApp = true;
  window.__odl = bridge;
  return {
    calls,
    requests: () =>
      calls.filter((call) => call.command === "dispatch").map((call) => call.args.request as Record<string, unknown>),
    answer: (next) => {
      current = next;
    },
    emit: (event, payload) => {
      for (const handler of listeners.get(event) ?? []) handler({ payload });
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
  };
}

export function removeShell(): void {
  delete window.__odlInApp;
  delete window.__odl;
}

/** The request's `type` when the call is a `dispatch`, otherwise undefined. */
export function requestType(call: ShellCall): unknown {
  return call.command === "dispatch" ? (call.args.request as { type?: unknown } | undefined)?.type : undefined;
}
