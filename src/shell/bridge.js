// The page's way to the back end, injected before any script of the page.
//
//   window.__odl.invoke(command, args) -> Promise: resolves with the reply's
//     JSON value, rejects with the error text as a plain string.
//   window.__odl.listen(event, handler) -> Promise<unlisten>: the handler
//     gets {event, payload} for every event of that name until unlisten().
//
// Commands travel as one JSON text over the script message channel "odl";
// the shell answers with {"ok": value} or {"error": text}. Events arrive
// through __odlDeliver, which the shell calls with the event's name and its
// payload as JSON text.
(() => {
  'use strict';

  const channel = window.webkit.messageHandlers.odl;
  const post = channel.postMessage.bind(channel);
  const { parse, stringify } = JSON;
  const aborted = 'Операция прервана';
  const listeners = new Map();

  const unwrap = (reply) => {
    if (typeof reply !== 'string') throw aborted;
    const answer = parse(reply);
    if (Object.hasOwn(answer, 'error')) throw String(answer.error);
    return answer.ok;
  };
  const plainText = (error) => {
    throw typeof error === 'string' ? error : String(error?.message ?? error);
  };

  function invoke(command, args = {}) {
    let message;
    try {
      message = stringify({ command: String(command), args });
    } catch (error) {
      return Promise.reject(String(error?.message ?? error));
    }
    return post(message).then(unwrap, plainText);
  }

  function listen(event, handler) {
    const name = String(event);
    if (typeof handler !== 'function') return Promise.reject('handler is not a function');
    let handlers = listeners.get(name);
    if (!handlers) listeners.set(name, (handlers = new Set()));
    const entry = (payload) => handler({ event: name, payload });
    handlers.add(entry);
    return Promise.resolve(() => {
      handlers.delete(entry);
    });
  }

  function deliver(event, payload) {
    const handlers = listeners.get(event);
    if (!handlers) return;
    const value = parse(payload);
    for (const entry of [...handlers]) {
      try {
        entry(value);
      } catch (error) {
        // One failing handler must not keep the event from the others.
        queueMicrotask(() => {
          throw error;
        });
      }
    }
  }

  const define = (name, value) =>
    Object.defineProperty(window, name, { value, enumerable: false, writable: false, configurable: false });
  define('__odlInApp', true);
  define('__odl', Object.freeze({ invoke, listen }));
  define('__odlDeliver', deliver);
})();
