// Typing in a long entry, in the real application: the time from each key's
// keydown to the end of the frame that shows it, in an entry of about
// 100 KB of text, beside a plain contenteditable element holding the same
// paragraphs at the same width, laid over the page in the same run. The two
// take turns, each from a fresh caret at the end of its text. Used by
// bench/caret.
import { writeEntry } from '../tests/e2e/lib/diary.mjs';

const paragraphs = 110;
const paragraphText = 'Сегодня было тихо: утром прогулка вдоль реки, днём работа над отчётом, вечером чтение. '.repeat(6);
const keys = 'проверка набора текста ';
const rounds = 3;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];

// Records, for every keydown in the document, the ms from the event to the
// end of the frame after it (a message posted from that frame's callback
// runs once the frame is drawn).
const listen = (done) => {
  window.__typingTimes = [];
  window.__typingListener = (event) => {
    const start = event.timeStamp;
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => window.__typingTimes.push(performance.now() - start);
      channel.port2.postMessage(null);
    });
  };
  document.addEventListener('keydown', window.__typingListener, true);
  done(true);
};

const collect = (done) => {
  document.removeEventListener('keydown', window.__typingListener, true);
  setTimeout(() => done(window.__typingTimes), 200);
};

// The plain baseline: a contenteditable with the same paragraphs, as wide as
// the entry's text, over the whole window.
const addPlain = (done, html) => {
  const prose = document.querySelector('.journal-prose');
  const plain = document.createElement('div');
  plain.className = 'bench-plain';
  plain.contentEditable = 'true';
  plain.style.cssText = `position:fixed;inset:0;z-index:10000;overflow:auto;padding:24px;background:#222;color:#ddd;font:16px/1.6 sans-serif;`;
  const inner = document.createElement('div');
  inner.style.width = `${prose.clientWidth}px`;
  inner.innerHTML = html;
  plain.append(inner);
  document.body.append(plain);
  done(true);
};

const caretAtEnd = (done, css) => {
  const element = document.querySelector(css);
  element.focus();
  const range = document.createRange();
  range.selectNodeContents(element.querySelector('p:last-of-type') ?? element);
  range.collapse(false);
  const selection = window.getSelection();
  selection.removeAllRanges();
  selection.addRange(range);
  element.querySelector('p:last-of-type')?.scrollIntoView({ block: 'end' });
  requestAnimationFrame(() => requestAnimationFrame(() => done(true)));
};

async function typeInto(app, driver, css) {
  await app.page(caretAtEnd, css);
  await app.page(listen);
  const element = await driver.findElement({ css });
  for (const key of keys) await element.sendKeys(key);
  return app.page(collect);
}

export async function typingBench(session) {
  const { app, driver, ui } = session;
  const body = Array.from({ length: paragraphs }, () => paragraphText);
  await writeEntry(session, 'Длинная запись', '');
  // The long text goes in through the editor itself, as one document.
  await driver.executeScript(`
    const editor = document.querySelector('.journal-prose').editor;
    editor.commands.setContent({ type: 'doc', content: arguments[0].map((text) => ({ type: 'paragraph', content: [{ type: 'text', text }] })) }, { emitUpdate: true });`, body);
  await ui.waitUntil('the long entry saved', async () => (await driver.executeScript('return document.querySelector(".journal-prose").textContent.length')) >= paragraphs * paragraphText.length);
  const bytes = Buffer.byteLength(body.join(''));
  const html = body.map((text) => `<p>${text}</p>`).join('');
  const odl = [];
  const plain = [];
  for (let round = 0; round < rounds; round += 1) {
    odl.push(...(await typeInto(app, driver, '.journal-prose')));
    await app.page(addPlain, html);
    plain.push(...(await typeInto(app, driver, '.bench-plain')));
    await driver.executeScript('document.querySelector(".bench-plain").remove()');
  }
  const line = (name, values) => `${name.padEnd(28)} median ${median(values).toFixed(1).padStart(6)} ms, 90th percentile ${percentile(values, 0.9).toFixed(1).padStart(6)} ms (${values.length} keys)`;
  console.log(`typing in an entry of ${(bytes / 1024).toFixed(0)} KB, key down to the frame after it:`);
  console.log(line('the entry', odl));
  console.log(line('plain contenteditable', plain));
  console.log(`ratio: median ${(median(odl) / median(plain)).toFixed(2)}×, 90th percentile ${(percentile(odl, 0.9) / percentile(plain, 0.9)).toFixed(2)}× (goal ≤ 1.5×)`);
}
