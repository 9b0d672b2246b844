// The dispatch client: every request of the page goes to the back end through
// `sendRequest`, and every failure becomes the one text shown to the user
// through `errorText`.
import { inApp, invoke } from "./bridge";
import type { FieldsArgument, RequestAnswer, RequestType } from "./requests";

/** The refusal of every request when the page is opened in an ordinary browser. */
export const outsideAppText =
  "Откройте установленное приложение odl. Браузер не имеет доступа к хранилищу.";

/**
 * Sends one request to the back end: `dispatch` with the argument
 * {request: {type, ...fields}}. The type, its fields and the answer's type come
 * from the catalogue (./requests). Resolves with the reply's JSON value and
 * rejects with the back end's error text exactly as it came. No time-out,
 * retry or queue: callers that must drop a late answer check their own
 * counters.
 */
export function sendRequest<K extends RequestType>(type: K, ...fields: FieldsArgument<K>): Promise<RequestAnswer<K>> {
  if (!inApp) {
    return Promise.reject(new Error(outsideAppText));
  }
  return invoke("dispatch", { request: { type, ...fields[0] } }) as Promise<RequestAnswer<K>>;
}

/** The message of an error object, otherwise the value as a string. */
export function errorText(value: unknown): string {
  if (value instanceof Error) {
    return value.message;
  }
  return String(value);
}
