// A scripted back end for page tests. Requests of a type with an answer set
// by `answer` settle at once; every other request waits as a deferred call
// until the test settles it, in whatever order the test chooses.
//
// Types, fields and answers are those of the request catalogue: a test
// cannot answer a request with a value its type forbids.
import type { RequestAnswer, RequestFields, RequestType } from "../core/requests";
import { installShell, type FakeShell } from "./fakeShell";

export type Request = Record<string, unknown>;

/** A dispatched request of one type, as the page sent it. */
export type RequestOf<K extends RequestType> = { type: K } & Partial<RequestFields<K>>;

/** What `answer` takes: the answer itself, or a function of the request that gives it (a throw rejects). */
export type Answering<K extends RequestType> =
  | RequestAnswer<K>
  | ((request: RequestOf<K>) => RequestAnswer<K> | Promise<RequestAnswer<K>>);

export interface HeldCall<K extends RequestType = RequestType> {
  request: RequestOf<K>;
  resolve(value: RequestAnswer<K>): void;
  /** Rejects with a text, as the back end does. */
  reject(text: string): void;
  readonly settled: boolean;
}

export interface FakeBackend {
  readonly shell: FakeShell;
  /** Answers every later request of this type at once (a function sees the request; a throw rejects). */
  answer<K extends RequestType>(type: K, value: Answering<K>): FakeBackend;
  /** Stops answering this type at once: its requests wait again. */
  hold(type: RequestType): FakeBackend;
  /** Every dispatched request in order. */
  requests(): Request[];
  /** The types of the dispatched requests in order. */
  types(): string[];
  /** The first waiting call of this type that is not settled yet. */
  next<K extends RequestType>(type: K): HeldCall<K>;
  /** The waiting calls of this type that are not settled yet. */
  waiting<K extends RequestType>(type: K): HeldCall<K>[];
  /** Delivers an event of the desktop shell. */
  emit(event: string, payload?: unknown): void;
}

export function installBackend(): FakeBackend {
  const answers = new Map<string, unknown>();
  const held: { type: string; call: HeldCall<RequestType> }[] = [];
  const shell = installShell((call) => {
    if (call.command !== "dispatch") {
      return null;
    }
    const request = call.args.request as Request;
    const type = String(request.type);
    if (answers.has(type)) {
      const value = answers.get(type);
      return typeof value === "function" ? (value as (request: Request) => unknown)(request) : value;
    }
    return new Promise((resolve, reject) => {
      let settled = false;
      held.push({
        type,
        call: {
          request: request as RequestOf<RequestType>,
          resolve: (value: unknown) => {
            settled = true;
            resolve(value);
          },
          reject: (text) => {
            settled = true;
            reject(text);
          },
          get settled() {
            return settled;
          },
        },
      });
    });
  });
  const waiting = <K extends RequestType>(type: K): HeldCall<K>[] =>
    held.filter((entry) => entry.type === type && !entry.call.settled).map((entry) => entry.call as unknown as HeldCall<K>);
  const backend: FakeBackend = {
    shell,
    answer(type, value) {
      answers.set(type, value);
      return backend;
    },
    hold(type) {
      answers.delete(type);
      return backend;
    },
    requests: () => shell.requests(),
    types: () => shell.requests().map((request) => String(request.type)),
    next(type) {
      const call = waiting(type)[0];
      if (call === undefined) {
        throw new Error(`no waiting ${type} request; sent so far: ${backend.types().join(", ")}`);
      }
      return call;
    },
    waiting,
    emit: (event, payload = null) => shell.emit(event, payload),
  };
  return backend;
}

/** Lets every promise reaction that is already due run. */
export async function settle(): Promise<void> {
  for (let turn = 0; turn < 20; turn += 1) {
    await Promise.resolve();
  }
}
