// The memory of the application with a full journal: a fresh vault gets
// 1,000 entries through the back end's own requests; then the application is
// started again on that vault, unlocked, and its entry list is scrolled to
// the end (every page loaded) and back to the top. Two seconds later the
// proportional set size (PSS) of the application and of its web and network
// processes is read, with its anonymous part (what these processes hold of
// their own, apart from the shared libraries' pages): the figure against the
// goal. Then the list is scrolled the same way twice more, the footprint
// read after each pass: what a pass adds shows whether scrolling settles.
// A measurement to run by hand (bench/footprint), not a test.
import { test } from 'node:test';
import { appSession, journalSession, unlock } from '../tests/e2e/lib/diary.mjs';
import { dataHome } from '../tests/e2e/lib/app.mjs';
import { sleep } from '../tests/e2e/lib/x11.mjs';
import { footprint } from './footprint-memory.mjs';

const entries = 1000;
const fillBatch = 100;
const goalMb = 300;

// Saves entries `from` to `to` from inside the page: a few paragraphs with
// marks, a heading and a list each, dated a day apart backwards from 2030.
const fill = (done, from, to) => {
  const send = (request) => window.__odl.invoke('dispatch', { request });
  const text = (value, marks) => (marks ? { type: 'text', text: value, marks } : { type: 'text', text: value });
  (async () => {
    for (let index = from; index < to; index += 1) {
      const day = new Date(Date.UTC(2030, 0, 1) - index * 86_400_000).toISOString().slice(0, 10);
      const document = { type: 'doc', content: [
        { type: 'heading', attrs: { level: 2 }, content: [text(`Итоги дня ${index}`)] },
        { type: 'paragraph', content: [text('Утром встреча по бюджету, '), text('важное решение', [{ type: 'bold' }]),
          text(' и короткая прогулка у реки; вечером чтение и '), text('заметки', [{ type: 'italic' }]), text('.')] },
        { type: 'bulletList', content: ['позвонить маме', 'купить хлеб', 'дописать отчёт'].map((item) => (
          { type: 'listItem', content: [{ type: 'paragraph', content: [text(item)] }] })) },
        { type: 'paragraph', content: [text('Погода ясная, настроение ровное. '.repeat(6))] },
      ] };
      await send({ type: 'save', entry: { id: crypto.randomUUID(), date: day, title: `Запись ${index}`, document, revision: 0 } });
    }
    done(true);
  })().catch((error) => done(String(error)));
};

// Scrolls the entry list a viewport at a time to its end, pressing the
// list's "more" button whenever it shows, until every row is loaded and the
// end is reached; then back to the top the same way. Answers the list's
// height ({height}), or the failure's text.
const scrollList = (done) => {
  const list = document.querySelector('.entries-scroll');
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const loaded = () => list.firstElementChild.style.height;
  (async () => {
    for (;;) {
      while (list.scrollTop + list.clientHeight < list.scrollHeight - 1) {
        list.scrollTop += list.clientHeight;
        await frame();
      }
      const more = list.querySelector('.load-more');
      if (more === null) break;
      const before = loaded();
      more.click();
      while (loaded() === before) await frame();
    }
    const height = loaded();
    while (list.scrollTop > 0) {
      list.scrollTop -= list.clientHeight;
      await frame();
    }
    done({ height });
  })().catch((error) => done(String(error)));
};

const mb = (kb) => (kb / 1024).toFixed(0);
const total = (processes, field) => processes.reduce((sum, p) => sum + p[field], 0);

test(`footprint with ${entries} entries`, { timeout: 600_000 }, async (t) => {
  const data = dataHome();
  t.after(() => data.remove());
  // A subtest each: the filling session ends before the measured one starts
  // (a second instance would only hand over to the first).
  await t.test('filling', async (sub) => {
    const { app } = await journalSession(sub, { data: { ...data, remove: () => {} } });
    for (let from = 0; from < entries; from += fillBatch) {
      const filled = await app.page(fill, from, Math.min(entries, from + fillBatch));
      if (filled !== true) throw new Error(`filling the journal failed: ${filled}`);
    }
  });
  await t.test('unlocked and scrolled', async (sub) => {
    const session = await appSession(sub, { data: { ...data, remove: () => {} } });
    await unlock(session);
    await session.ui.waitUntil('the entry list', () =>
      session.driver.executeScript('return document.querySelector(".entries-scroll .entry-card") !== null'));
    const scroll = async () => {
      const scrolled = await session.app.page(scrollList);
      if (typeof scrolled !== 'object' || scrolled === null) throw new Error(`scrolling failed: ${scrolled}`);
      await sleep(2000);
      return scrolled.height;
    };
    const rows = await scroll();
    const processes = footprint(session.app.pid);
    const pss = total(processes, 'pss');
    const anon = total(processes, 'anon');
    for (const p of processes) console.log(`${p.name}: ${mb(p.pss)} MB PSS, ${mb(p.anon)} MB of it anonymous`);
    console.log(`${entries} entries unlocked, the list (${rows} high) scrolled to the end and back:` +
      ` ${mb(pss)} MB PSS in ${processes.length} processes (${mb(anon)} MB anonymous),` +
      ` ${(pss / 1024 / goalMb).toFixed(2)}× the goal of ${goalMb} MB`);
    let before = anon;
    for (const pass of [2, 3]) {
      await scroll();
      const after = footprint(session.app.pid);
      console.log(`after pass ${pass}: ${mb(total(after, 'pss'))} MB PSS (${mb(total(after, 'anon'))} MB anonymous,` +
        ` ${mb(total(after, 'anon') - before)} MB more than the pass before; ` +
        after.map((p) => `${p.name} ${mb(p.anon)}`).join(', ') + ')');
      before = total(after, 'anon');
    }
  });
});
