import { describe, expect, it } from "vitest";
import { settle } from "../testing/backend";
import { AutosaveQueue, type SaveStatus } from "./autosaveQueue";

interface Note {
  id: string;
  text: string;
  revision: number;
}

interface Save {
  sent: Note;
  answer(revision: number): void;
  refuse(text: string): void;
}

/** A queue whose saves wait until the scenario answers them. */
function harness() {
  const saves: Save[] = [];
  const statuses: SaveStatus[] = [];
  const saved: Note[] = [];
  const queue = new AutosaveQueue<Note>(
    (sent) =>
      new Promise<Note>((resolve, reject) => {
        saves.push({ sent, answer: (revision) => resolve({ ...sent, revision }), refuse: reject });
      }),
    (status) => statuses.push(status),
    (note) => saved.push(note),
  );
  /** Starts a flush and keeps how it ended. */
  const flush = () => {
    const outcome = { done: false, failure: undefined as unknown };
    const promise = queue.flush().then(
      () => {
        outcome.done = true;
      },
      (failure: unknown) => {
        outcome.done = true;
        outcome.failure = failure;
      },
    );
    return Object.assign(outcome, { promise });
  };
  const last = () => {
    const save = saves.at(-1);
    if (save === undefined) throw new Error("nothing was sent");
    return save;
  };
  return { queue, saves, statuses, saved, flush, last };
}

type Harness = ReturnType<typeof harness>;

const fresh = (text = ""): Note => ({ id: "n1", text, revision: 0 });
const stored = (text: string, revision: number): Note => ({ id: "n1", text, revision });
const other: Note = { id: "n2", text: "другая", revision: 4 };

interface Scenario {
  name: string;
  script: (h: Harness) => Promise<void>;
  /** What each save sent, in order. */
  sent: Pick<Note, "text" | "revision">[];
  /** The status at the end and whether the queue is still dirty. */
  status: SaveStatus;
  dirty: boolean;
  /** The revision the queue holds at the end (null: no entry held). */
  revision: number | null;
}

const scenarios: Scenario[] = [
  {
    name: "an edit during a save is saved next with the answered revision",
    script: async (h) => {
      h.queue.reset(stored("а", 3));
      h.queue.update(stored("аб", 3));
      const first = h.flush();
      h.queue.update({ ...stored("абв", 3), revision: 0 }); // the editor's copy never decides the revision
      h.last().answer(4);
      await settle();
      expect(h.saves).toHaveLength(2);
      h.last().answer(5);
      await first.promise;
      expect(first.failure).toBeUndefined();
      expect(h.saved.map((note) => note.revision)).toEqual([4, 5]);
    },
    sent: [
      { text: "аб", revision: 3 },
      { text: "абв", revision: 4 },
    ],
    status: "saved",
    dirty: false,
    revision: 5,
  },
  {
    name: "a character typed and deleted before the first save sends nothing",
    script: async (h) => {
      h.queue.reset(fresh());
      h.queue.update(fresh("ж"));
      h.queue.emptyDraft(fresh());
      await h.flush().promise;
    },
    sent: [],
    status: "draft",
    dirty: false,
    revision: 0,
  },
  {
    name: "an entry emptied while its first save succeeds is then stored empty",
    script: async (h) => {
      h.queue.reset(fresh());
      h.queue.update(fresh("ж"));
      const run = h.flush();
      h.queue.emptyDraft(fresh());
      h.last().answer(1);
      await settle();
      h.last().answer(2);
      await run.promise;
    },
    sent: [
      { text: "ж", revision: 0 },
      { text: "", revision: 1 },
    ],
    status: "saved",
    dirty: false,
    revision: 2,
  },
  {
    name: "an entry emptied while its first save fails is forgiven and left unsaved",
    script: async (h) => {
      h.queue.reset(fresh());
      h.queue.update(fresh("ж"));
      const run = h.flush();
      h.queue.emptyDraft(fresh());
      h.last().refuse("Хранилище недоступно");
      await run.promise;
      expect(run.failure).toBeUndefined();
      await h.flush().promise;
    },
    sent: [{ text: "ж", revision: 0 }],
    status: "draft",
    dirty: false,
    revision: 0,
  },
  {
    name: "a conflict keeps the edits and every flush retries with the same revision",
    script: async (h) => {
      const conflict = "Запись изменилась. Откройте её заново перед сохранением.";
      h.queue.reset(stored("а", 7));
      h.queue.update(stored("аб", 7));
      for (let attempt = 0; attempt < 2; attempt += 1) {
        const run = h.flush();
        h.last().refuse(conflict);
        await run.promise;
        expect(run.failure).toBe(conflict);
        expect(h.statuses.at(-1)).toBe("error");
      }
    },
    sent: [
      { text: "аб", revision: 7 },
      { text: "аб", revision: 7 },
    ],
    status: "error",
    dirty: true,
    revision: 7,
  },
  {
    name: "an answer for another entry is dropped",
    script: async (h) => {
      h.queue.reset(stored("а", 3));
      h.queue.update(stored("аб", 3));
      const run = h.flush();
      h.queue.reset(other);
      h.last().answer(4);
      await run.promise;
      expect(h.saved).toEqual([]);
      expect(h.queue.current).toEqual(other);
    },
    sent: [{ text: "аб", revision: 3 }],
    status: "saved",
    dirty: false,
    revision: 4,
  },
  {
    name: "a refusal for another entry is dropped without an error",
    script: async (h) => {
      h.queue.reset(stored("а", 3));
      h.queue.update(stored("аб", 3));
      const run = h.flush();
      h.queue.reset(other);
      h.last().refuse("Запись изменилась. Откройте её заново перед сохранением.");
      await run.promise;
      expect(run.failure).toBeUndefined();
    },
    sent: [{ text: "аб", revision: 3 }],
    status: "saved",
    dirty: false,
    revision: 4,
  },
  {
    name: "an answer after a clear is dropped",
    script: async (h) => {
      h.queue.reset(stored("а", 3));
      h.queue.update(stored("аб", 3));
      const run = h.flush();
      h.queue.clear();
      h.last().answer(4);
      await run.promise;
      expect(h.saved).toEqual([]);
    },
    sent: [{ text: "аб", revision: 3 }],
    status: "saving",
    dirty: false,
    revision: null,
  },
  {
    name: "an answer after a reset to the same entry still counts",
    script: async (h) => {
      h.queue.reset(stored("а", 3));
      h.queue.update(stored("аб", 3));
      const run = h.flush();
      h.queue.reset(stored("аб", 3));
      h.last().answer(4);
      await run.promise;
      // The revision counts; the reset content is not sent again.
      expect(h.saved.map((note) => note.revision)).toEqual([4]);
    },
    sent: [{ text: "аб", revision: 3 }],
    status: "saved",
    dirty: false,
    revision: 4,
  },
  {
    name: "a revision accepted from a toggle is the one the next save carries",
    script: async (h) => {
      h.queue.reset(stored("а", 3));
      h.queue.acceptRevision("n1", 4);
      h.queue.acceptRevision("n2", 40);
      h.queue.update(stored("аб", 3));
      const run = h.flush();
      h.last().answer(5);
      await run.promise;
    },
    sent: [{ text: "аб", revision: 4 }],
    status: "saved",
    dirty: false,
    revision: 5,
  },
  {
    name: "a flush with nothing dirty sends nothing and succeeds",
    script: async (h) => {
      h.queue.reset(stored("а", 3));
      const run = h.flush();
      await run.promise;
      expect(run.failure).toBeUndefined();
    },
    sent: [],
    status: "saved",
    dirty: false,
    revision: 3,
  },
  {
    name: "flushes during a drain wait for it and keep one save in flight",
    script: async (h) => {
      h.queue.reset(stored("а", 1));
      h.queue.update(stored("аб", 1));
      const first = h.flush();
      h.queue.update(stored("абв", 1));
      const second = h.flush();
      const third = h.flush();
      expect(h.saves).toHaveLength(1);
      h.last().answer(2);
      await settle();
      expect(h.saves).toHaveLength(2);
      expect([first.done, second.done, third.done]).toEqual([false, false, false]);
      h.last().answer(3);
      await Promise.all([first.promise, second.promise, third.promise]);
    },
    sent: [
      { text: "аб", revision: 1 },
      { text: "абв", revision: 2 },
    ],
    status: "saved",
    dirty: false,
    revision: 3,
  },
];

describe("AutosaveQueue", () => {
  it.each(scenarios)("$name", async ({ script, sent, status, dirty, revision }) => {
    const h = harness();
    await script(h);
    expect(h.saves.map(({ sent: note }) => ({ text: note.text, revision: note.revision }))).toEqual(sent);
    expect(h.statuses.at(-1)).toBe(status);
    expect(h.queue.dirty).toBe(dirty);
    expect(h.queue.current?.revision ?? null).toBe(revision);
  });

  it.each([
    ["a stored entry", stored("а", 2), "saved"],
    ["a new entry", fresh(), "draft"],
    ["no entry", null, "draft"],
  ] as const)("reset to %s reports %s and is clean", (_name, entry, status) => {
    const h = harness();
    h.queue.update(stored("x", 1));
    h.queue.reset(entry);
    expect(h.statuses.at(-1)).toBe(status);
    expect(h.queue.dirty).toBe(false);
  });

  it("goes saving, dirty, saving, saved when typing during a save", async () => {
    const h = harness();
    h.queue.reset(stored("а", 1));
    h.queue.update(stored("аб", 1));
    const run = h.flush();
    h.queue.update(stored("абв", 1));
    h.last().answer(2);
    await settle();
    h.last().answer(3);
    await run.promise;
    expect(h.statuses).toEqual(["saved", "dirty", "saving", "dirty", "dirty", "saving", "saved"]);
  });
});
