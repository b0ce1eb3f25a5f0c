// Switching between two threads in headless Chromium: each click on the other thread in the
// Threads panel patches the page in place (the page never has to ask for a whole drawing again),
// and keys typed at once after such a click, with no pause and 30 ms a key, all land in order in
// the clicked thread's composer while the thread left keeps its draft empty. Chromium is Debian's;
// nothing is downloaded.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { checkLayout } from '../../../testing/front/layout.mjs';
import { typed, typeOnKeys } from '../../../testing/front/typing.mjs';
import { collectErrors, giveUp, Workbench } from '../../../testing/front/workbench.mjs';

const bench = new Workbench();
for (const library of ['libStrands.so', 'libParley.so', 'libWorkbench.so']) bench.plugin(library);

// Two Claude threads in one git project, each with one answer of its own.
const project = bench.folder('project');
fs.mkdirSync(path.join(project, '.git'));
const claude = bench.folder('claude');
const transcripts = path.join(claude, 'projects', project.replace(/[^A-Za-z0-9]/g, '-'));
fs.mkdirSync(transcripts, { recursive: true });
const threads = [
  { id: '7a1d2b3c-1111-4222-8333-944445555601', asked: 'Tidy the parser', answer: 'The parser is tidy.' },
  { id: '7a1d2b3c-1111-4222-8333-944445555602', asked: 'Speed up the cache', answer: 'The cache is faster.' },
  { id: '7a1d2b3c-1111-4222-8333-944445555603', asked: 'Rename the flags', answer: 'The flags are renamed.' },
];
for (const thread of threads) {
  const record = (value) => JSON.stringify({ cwd: project, sessionId: thread.id, ...value }) + '\n';
  fs.writeFileSync(path.join(transcripts, thread.id + '.jsonl'),
    record({ type: 'user', promptSource: 'typed', message: { role: 'user', content: thread.asked } }) +
    record({ type: 'assistant', message: { role: 'assistant', content: [{ type: 'text', text: thread.answer }] } }));
}

await bench.start(bench.fakeClaude(claude));
const problems = [];
let page = null;
try {
  // At both window sizes, each in a fresh tab of its own.
  for (const [width, height] of [[1440, 900], [1100, 700]]) {
    const context = await bench.browser.newContext({ viewport: { width, height } });
    page = await context.newPage();
    page.setDefaultTimeout(giveUp);
    collectErrors(page, problems);
    // A patch the page could not apply makes it ask for the whole window again.
    const resyncs = [];
    page.on('websocket', (socket) => socket.on('framesent', (frame) => {
      if (typeof frame.payload === 'string' && frame.payload.includes('"t":"resync"')) resyncs.push(frame.payload);
    }));
    await page.goto(bench.address);

    const row = (thread) => page.locator('[aria-label="Threads"]').getByText(thread.asked, { exact: true }).first();
    // The thread's page, once its answer shows and its composer has the keyboard.
    const shown = (thread) => page.waitForFunction((answer) => {
      const active = document.activeElement;
      return [...document.querySelectorAll('*')].some((node) => node.childElementCount === 0 && node.textContent === answer &&
        node.offsetParent) && active && active.matches('textarea.vx-editable') && active.offsetParent;
    }, thread.answer);
    const composerHolds = (thread, text) => page.waitForFunction(([answer, want]) => {
      const active = document.activeElement;
      return [...document.querySelectorAll('*')].some((node) => node.childElementCount === 0 && node.textContent === answer &&
        node.offsetParent) && active && active.matches('textarea.vx-editable') && active.value === want;
    }, [thread.answer, text]);

    // The window still shows the thread the last pass left; a click on it would keep the keyboard
    // in the list, so another one is opened first.
    for (const first of [1, 0]) {
      await row(threads[first]).click();
      await shown(threads[first]);
    }
    await checkLayout(page, `thread-switch-${width}`);

    // Back and forth between the first two: each switch is a patch the page applies.
    for (let i = 1; i <= 8; ++i) {
      await row(threads[i % 2]).click();
      await shown(threads[i % 2]);
    }
    assert.deepEqual(resyncs, [], 'the page asked for the whole window again after a switch');

    // A click on another thread and typing at once, a key pressed for each character: every key in
    // the new composer, in order, and none in the draft of the thread left. The first goes to a
    // thread not opened before (in the first pass), the second back to one opened before.
    let at = 0;
    for (const [delay, to] of [[0, 2], [30, 0]]) {
      await row(threads[to]).click();
      await typeOnKeys(page, typed, delay);
      await composerHolds(threads[to], typed).catch(async (error) => {
        const value = await page.evaluate(() => document.activeElement && document.activeElement.value);
        throw new Error('after a switch at ' + delay + ' ms a key the composer holds ' + JSON.stringify(value) + ': ' + error.message);
      });
      await row(threads[at]).click();
      await composerHolds(threads[at], '');
      // Emptied again, so the next switch comes back to an empty draft.
      await row(threads[to]).click();
      await composerHolds(threads[to], typed);
      await page.keyboard.press('Control+A');
      await page.keyboard.press('Backspace');
      await composerHolds(threads[to], '');
      at = to;
    }
    await bench.shot(page, `thread-switch-${width}`);
    assert.deepEqual(resyncs, [], 'the page asked for the whole window again after a switch');
    assert.deepEqual(problems, []);
    await context.close();
  }
  console.log('every switch patched in place; every key typed after a switch reached the new composer');
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  await bench.stop();
}
