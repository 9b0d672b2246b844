import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installShell, removeShell } from "../testing/fakeShell";
import type { Entry } from "./records";

type RequestModule = typeof import("./request");

async function loadRequest(): Promise<RequestModule> {
  vi.resetModules();
  return import("./request");
}

afterEach(removeShell);

describe("sendRequest outside the application", () => {
  it("rejects at once with the browser text and calls nothing", async () => {
    // A bridge without the in-app flag must stay untouched too.
    const shell = installShell();
    delete window.__odlInApp;
    const { sendRequest, errorText, outsideAppText } = await loadRequest();

    expect(outsideAppText).toBe(
      "Откройте установленное приложение odl. Браузер не имеет доступа к хранилищу.",
    );
    for (const attempt of [() => sendRequest("status"), () => sendRequest("get", { id: "x" })]) {
      const failure = await attempt().then(
        () => "resolved",
        (error: unknown) => error,
      );
      expect(failure).toBeInstanceOf(Error);
      expect(errorText(failure)).toBe(outsideAppText);
    }
    expect(shell.calls).toEqual([]);
  });

  it("treats a flag other than true as outside", async () => {
    const shell = installShell();
    (window as { __odlInApp?: unknown }).__odlInApp = "true";
    const { sendRequest, outsideAppText } = await loadRequest();
    await expect(sendRequest("status")).rejects.toThrow(outsideAppText);
    expect(shell.calls).toEqual([]);
  });
});

describe("sendRequest inside the application", () => {
  let request: RequestModule;
  let shell: ReturnType<typeof installShell>;

  beforeEach(async () => {
    shell = installShell();
    request = await loadRequest();
  });

  it("sends dispatch with the type and the fields side by side", async () => {
    const entry = { id: "e1", date: "2024-12-31", title: "", document: { type: "doc", content: [] }, revision: 3 };
    await request.sendRequest("save", { entry });
    expect(shell.calls).toEqual([
      {
        command: "dispatch",
        args: {
          request: { type: "save", entry },
        },
      },
    ]);
  });

  it("sends a request without fields as its type alone", async () => {
    await request.sendRequest("status");
    await request.sendRequest("lock", {});
    expect(shell.calls.map((call) => call.args)).toEqual([
      { request: { type: "status" } },
      { request: { type: "lock" } },
    ]);
    expect(Object.keys(shell.calls[0].args)).toEqual(["request"]);
  });

  it("resolves with the reply's JSON value as it came", async () => {
    const answers: unknown[] = [{ exists: true, unlocked: false }, null, false, [1, "два"], "текст"];
    for (const value of answers) {
      shell.answer(() => value);
      await expect(request.sendRequest("status")).resolves.toEqual(value);
    }
  });

  it.each([
    "Дневник заблокирован",
    "Неверный пароль или ключ. Возможно, хранилище повреждено.",
    "invalid args `request` for command `dispatch`: unknown variant `nope`, expected one of `status`",
    "  пробелы по краям  ",
  ])("passes the rejection through character for character: %s", async (text) => {
    shell.answer(() => Promise.reject(text));
    const failure = await request.sendRequest("unlock", { credential: "x", recovery: false }).then(
      () => undefined,
      (error: unknown) => error,
    );
    expect(failure).toBe(text);
    expect(request.errorText(failure)).toBe(text);
  });

  it("lets calls overlap, each with its own answer", async () => {
    const pending: Array<(value: unknown) => void> = [];
    shell.answer(() => new Promise((resolve) => pending.push(resolve)));
    const first = request.sendRequest("get", { id: "a" });
    const second = request.sendRequest("get", { id: "b" });
    expect(shell.requests()).toEqual([
      { type: "get", id: "a" },
      { type: "get", id: "b" },
    ]);
    pending[1]("B");
    pending[0]("A");
    await expect(Promise.all([first, second])).resolves.toEqual(["A", "B"]);
  });
});

describe("errorText", () => {
  it.each([
    [new Error("Хранилище недоступно"), "Хранилище недоступно"],
    [new TypeError("сбой"), "сбой"],
    ["Операция прервана", "Операция прервана"],
    [42, "42"],
    [null, "null"],
    [undefined, "undefined"],
  ])("turns %o into its text", async (value, text) => {
    const { errorText } = await loadRequest();
    expect(errorText(value)).toBe(text);
  });
});

describe("the request catalogue", () => {
  it("types each request's fields and answer", () => {
    // Checked when the page is type-checked; never called.
    const checks = async (send: RequestModule["sendRequest"]) => {
      const entry: Entry = await send("get", { id: "x" });
      const revision: number = await send("toggle", { id: "x", field: "favorite", value: true });
      const folder: string | null = await send("export", { id: "x" });
      await send("lock");
      await send("plannerCards", { view: "active" });
      await send("savePlannerDraft", {});
      // @ts-expect-error a type the back end does not know
      await send("nope");
      // @ts-expect-error a required field left out
      await send("get");
      // @ts-expect-error a field the request does not have
      await send("get", { id: "x", extra: 1 });
      // @ts-expect-error a field of the wrong type
      await send("toggle", { id: "x", field: "favorite", value: "true" });
      // @ts-expect-error fields on a request without any
      await send("status", { id: "x" });
      // @ts-expect-error an answer read as what the request does not answer
      const wrong: Entry = await send("list", { query: "", filter: "all", date: "", offset: 0 });
      return [entry, revision, folder, wrong];
    };
    expect(typeof checks).toBe("function");
  });
});
