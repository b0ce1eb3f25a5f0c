// The browser tab's title in headless Chromium follows what the window shows: the thread opened
// from the threads list and the next one switched to (a patch, not a new drawing), the projects
// page, a project's page by the project's name, and the thread again once the stage is back. Keys
// typed at 120 ms a key into the thread's composer land there and leave the title alone. At
// 1440×900 and 1100×700, with no resync and no dropped message.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { writeClaudeThread } from '../../../testing/front/claude.mjs';
import { checkLayout } from '../../../testing/front/layout.mjs';
import { typeOnKeys } from '../../../testing/front/typing.mjs';
import { Workbench } from '../../../testing/front/workbench.mjs';

const bench = new Workbench();
for (const library of ['libStrands.so', 'libParley.so', 'libWorkbench.so']) bench.plugin(library);

// Two projects found by the pattern of the host's settings; two titled threads in the first.
const projects = bench.folder('projects');
for (const name of ['orchard', 'quarry']) fs.mkdirSync(path.join(projects, name, '.git'), { recursive: true });
fs.mkdirSync(path.join(bench.home, 'Settings'), { recursive: true });
fs.writeFileSync(path.join(bench.home, 'Settings', 'vexo.json'), JSON.stringify({ 'vexo.projects.patterns': projects + '/*' }));
const project = path.join(projects, 'orchard');
const claude = bench.folder('claude');
const threads = [
  { id: '7a1d2b3c-1111-4222-8333-944445555621', title: 'Prune the pear trees', answer: 'The pears are pruned.' },
  { id: '7a1d2b3c-1111-4222-8333-944445555622', title: 'Count the apples', answer: 'There are forty apples.' },
];
for (const thread of threads) {
  writeClaudeThread(claude, project, thread.id, [
    { type: 'user', promptSource: 'typed', message: { role: 'user', content: thread.title } },
    { type: 'assistant', message: { role: 'assistant', content: [{ type: 'text', text: thread.answer }] } }]);
}

await bench.start(bench.fakeClaude(claude));
const problems = [];
let page = null;
try {
  for (const [width, height] of [[1440, 900], [1100, 700]]) {
    page = await bench.open(problems, { viewport: { width, height } });
    const titled = (want) => page.waitForFunction((text) => document.title === text, want).catch(async (error) => {
      throw new Error('the title is ' + JSON.stringify(await page.title()) + ', not ' + JSON.stringify(want) + ': ' + error.message);
    });
    const open = async (thread) => {
      await page.locator('[aria-label="All Threads"][role="tab"]').click();
      await page.locator('[aria-label="Threads"]').getByText(thread.title, { exact: true }).first().click();
      await page.getByText(thread.answer, { exact: true }).first().waitFor();
    };

    // A thread opened from the list titles the window, and so does the next one switched to.
    await open(threads[0]);
    await titled(threads[0].title);
    await open(threads[1]);
    await titled(threads[1].title);
    // Its composer has the keyboard: keys typed at 120 ms a key land there, the title stays.
    await page.waitForFunction(() => document.activeElement?.matches('textarea.vx-editable') && document.activeElement.offsetParent);
    await typeOnKeys(page, 'and the pears', 120);
    await page.waitForFunction(() => document.activeElement?.value === 'and the pears');
    assert.equal(await page.title(), threads[1].title);
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Backspace');
    await page.waitForFunction(() => document.activeElement?.value === '');
    await checkLayout(page, `thread at ${width}×${height}`);
    await bench.shot(page, `title-thread-${width}`);

    // The projects page, then a project's page by the project's name.
    await page.locator('[aria-label="Projects"][role="tab"]').click();
    await titled('Projects');
    await page.getByText('quarry', { exact: true }).first().click();
    // The project's own page: the other project's card has gone.
    await page.getByText('orchard', { exact: true }).waitFor({ state: 'detached' });
    await titled('quarry');
    await bench.shot(page, `title-project-${width}`);

    // Back on the stage, the thread shown titles the window again.
    await open(threads[0]);
    await titled(threads[0].title);
    await page.context().close();
  }
  assert.deepEqual(problems, []);
  assert.deepEqual(bench.logged(['front.resync', 'front.message.dropped']), []);
  console.log('the title follows the thread and the page shown; screenshots in ' + bench.output);
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  await bench.stop();
}
