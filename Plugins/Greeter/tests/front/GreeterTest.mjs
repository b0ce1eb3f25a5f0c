// The sample plug-in in headless Chromium, through the real host: the "Hello" panel chosen in the
// left sidebar, a note opened with its "New Note" button, a note typed at a person's pace whose tab
// takes its first non-empty line as title, its last word selected, and the host stopped and started
// again: the note comes back with its text, its title and its selection. The panel and the note
// are pictured and put through the layout check at 1440×900 and 1100×700 (the panel also in every
// style, light and dark, with the contrast check), the pictures kept in VEXO_TEST_OUTPUT.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { checkLayout } from '../../../../testing/front/layout.mjs';
import { everyLook, styleLibraries } from '../../../../testing/front/looks.mjs';
import { Workbench } from '../../../../testing/front/workbench.mjs';

const bench = new Workbench();
for (const library of ['libGreeter.so', ...styleLibraries]) bench.plugin(library);
// The port file stands for an engine's (none runs).
fs.writeFileSync(path.join(bench.home, 'engine.port'), '4321\n');
await bench.start();

const problems = [];
let page = null;
const shot = async (name) => {
  for (const [width, height] of [[1440, 900], [1100, 700]]) {
    await page.setViewportSize({ width, height });
    await bench.shot(page, name + '-' + width);
    await checkLayout(page, name + '-' + width);
  }
};
try {
  page = await bench.open(problems, { viewport: { width: 1440, height: 900 } });

  await page.locator('[aria-label="Hello"][role="tab"]').click();
  await page.getByText('Plugins draw here', { exact: true }).waitFor();
  // The pointer away from the switcher, so the pictures show its symbols.
  await page.mouse.move(900, 500);
  await shot('panel');
  // The panel in every style, light and dark.
  for (const [width, height] of [[1440, 900], [1100, 700]]) {
    await page.setViewportSize({ width, height });
    await everyLook(bench, page, 'panel');
  }

  await page.getByText('New Note', { exact: true }).click();
  const editor = page.locator('.vx-styled');
  await editor.waitFor();
  await editor.click();
  await page.waitForFunction(() => document.querySelector('.vx-styled').hasAttribute('data-focus'));
  await page.keyboard.press('Enter', { delay: 100 });
  await page.keyboard.press('Enter', { delay: 100 });
  await page.keyboard.type('Shopping list', { delay: 100 });
  await page.keyboard.press('Enter', { delay: 100 });
  await page.keyboard.type('milk and bread', { delay: 100 });
  const text = '\n\nShopping list\nmilk and bread';
  await page.waitForFunction((want) => document.querySelector('.vx-styled').textContent === want, text);
  const title = page.locator('[role="tab"]', { hasText: 'Shopping list' });
  await title.first().waitFor();
  for (let i = 0; i < 'bread'.length; ++i) await page.keyboard.press('Shift+ArrowLeft', { delay: 100 });
  const selected = [text.length - 'bread'.length, text.length];
  const hostSelection = () => editor.evaluate((shown) => [Number(shown.dataset.start), Number(shown.dataset.end)]);
  await page.waitForFunction(([start, end]) => {
    const shown = document.querySelector('.vx-styled');
    return Number(shown.dataset.start) === start && Number(shown.dataset.end) === end;
  }, selected);
  await shot('note');

  // Stopped and started again: the page finds the host by itself and the note is as it was left.
  await page.setViewportSize({ width: 1440, height: 900 });
  await bench.restartHost();
  await page.waitForFunction((want) => {
    const shown = document.querySelector('.vx-styled');
    return shown && shown.textContent === want;
  }, text);
  await title.first().waitFor();
  await page.waitForFunction(([start, end]) => {
    const shown = document.querySelector('.vx-styled');
    return shown && Number(shown.dataset.start) === start && Number(shown.dataset.end) === end;
  }, selected);
  assert.deepEqual(await hostSelection(), selected);
  await bench.shot(page, 'note-restarted');
  assert.deepEqual(problems, []);
  console.log('the Hello panel opens a note whose text, title and selection outlive a restart');
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  await bench.stop();
}
