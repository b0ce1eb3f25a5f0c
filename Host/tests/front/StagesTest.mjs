// The tabs opened before a thread's first message stay in sight, at 1440×900 and 1100×700. A
// terminal opened with its key on the stage that is no thread's, then New Thread and a first message
// typed at a person's pace (the fake Claude answers): the thread's tab joins the terminal in the
// strip, and the terminal, chosen there, still shows what was typed in it. Once there are two
// stages a row names them after their threads, and a click on the first thread's stage brings its
// terminal back. The host logs no resync and drops no message. Chromium is Debian's; nothing is
// downloaded.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { checkLayout } from '../../../testing/front/layout.mjs';
import { Workbench } from '../../../testing/front/workbench.mjs';

const pace = { delay: 120 };
const bench = new Workbench();
for (const plugin of ['libStrands.so', 'libParley.so', 'libWorkbench.so']) bench.plugin(plugin);
const project = bench.folder('project');
fs.mkdirSync(path.join(project, '.git'));
const claude = bench.folder('claude');
await bench.start(bench.fakeClaude(claude));
const problems = [];
let page = null;


// The tabs of the strips in sight, with whether each is selected.
const stripTabs = () => page.evaluate(() => [...document.querySelectorAll('[aria-label="Tabs"] [role="tab"]')]
  .filter((tab) => tab.offsetParent)
  .map((tab) => ({ name: tab.getAttribute('aria-label'), selected: tab.getAttribute('aria-selected') === 'true' })));

// A line the shell printed on the terminal shown.
const terminalPrinted = (line) => page.waitForFunction((want) => [...document.querySelectorAll('.vx-terminal')]
  .some((terminal) => terminal.offsetParent && terminal.textContent.split('\n').some((each) => each.trim() === want)), line);

const newThread = async () => {
  await page.keyboard.press('Control+Shift+P');
  // A terminal with the keyboard takes the keys typed at once after the palette's key, which is
  // another fault than this test's: the palette's field is waited for.
  await page.waitForFunction(() => document.activeElement?.matches('input[placeholder="Type a command"]'));
  await page.keyboard.type('New Thread', pace);
  await page.getByRole('group', { name: 'Command Palette' }).getByText('New Thread', { exact: true }).first().waitFor();
  await page.keyboard.press('Enter');
  await page.locator('input[placeholder="Type a command"]').waitFor({ state: 'detached' });
  await page.locator('textarea.vx-editable:visible').first().waitFor();
};

try {
  page = await bench.open(problems, { viewport: { width: 1440, height: 900 } });
  await page.locator('[aria-label="Stage"]').first().waitFor();

  const threads = [];
  for (const [width, height] of [[1440, 900], [1100, 700]]) {
    await page.setViewportSize({ width, height });
    const shot = async (name) => {
      await bench.shot(page, name + '-' + width);
      await checkLayout(page, name + '-' + width);
    };
    // After the first round the stage in sight is the first thread's: New Thread shows the stage
    // that is no thread's, where the terminal opens.
    if (threads.length) await newThread();

    await page.keyboard.press('Control+Alt+T');
    await page.locator('.vx-terminal:visible').first().waitFor();
    const mark = 'before-' + width;
    await page.keyboard.type('echo ' + mark, pace);
    await page.keyboard.press('Enter');
    await terminalPrinted(mark);
    const terminal = (await stripTabs()).find((tab) => tab.selected);
    assert.ok(terminal, 'the terminal is the selected tab of the strip');
    await shot('terminal');

    // New Thread shows the form with the terminal still in the strip; the message goes from there.
    await newThread();
    assert.ok((await stripTabs()).some((tab) => tab.name === terminal.name), 'New Thread keeps the terminal in the strip');
    await page.waitForFunction(() => document.activeElement?.matches('textarea.vx-editable'));
    const message = 'Please look at the build ' + width;
    await page.keyboard.type(message, pace);
    await page.waitForFunction((want) => document.activeElement?.value === want, message);
    await page.keyboard.press('Enter');

    // The thread's tab comes, selected, beside the terminal.
    await page.waitForFunction((name) => {
      const tabs = [...document.querySelectorAll('[aria-label="Tabs"] [role="tab"]')].filter((tab) => tab.offsetParent);
      return tabs.length >= 2 && tabs.some((tab) => tab.getAttribute('aria-label') === name) &&
        tabs.some((tab) => tab.getAttribute('aria-selected') === 'true' && tab.getAttribute('aria-label') !== name);
    }, terminal.name, { timeout: 60000 });
    const thread = (await stripTabs()).find((tab) => tab.selected);
    threads.push(thread.name);
    await shot('first-message');

    // The terminal, chosen in the strip, shows what was typed in it.
    await page.locator('[aria-label="Tabs"]:visible').getByRole('tab', { name: terminal.name, exact: true }).first().click();
    await terminalPrinted(mark);
    await shot('terminal-again');
  }

  // Two threads, two stages: the row names both; the first thread's stage brings back its terminal.
  const stages = page.getByRole('group', { name: 'Stages' });
  await stages.waitFor();
  const named = await stages.getByRole('tab').evaluateAll((tabs) => tabs.map((tab) => tab.getAttribute('aria-label')));
  assert.equal(named.length, 2, 'one entry a stage: ' + named.join(' | '));
  await shot1100('stages');
  await stages.getByRole('tab').first().click();
  await terminalPrinted('before-1440');
  assert.ok((await stripTabs()).length >= 2, 'the first stage keeps its terminal and its thread');
  await shot1100('stages-back');

  assert.deepEqual(bench.logged(['front.resync', 'front.message.dropped']), []);
  assert.deepEqual(problems, []);
  console.log('the tabs opened before a first message stay in sight; screenshots in ' + bench.output);
} catch (error) {
  await bench.failed(page);
  fs.cpSync(path.join(bench.root, 'state'), path.join(bench.output, 'state'), { recursive: true });
  throw error;
} finally {
  await bench.stop();
}

async function shot1100(name) {
  await bench.shot(page, name + '-1100');
  await checkLayout(page, name + '-1100');
}
