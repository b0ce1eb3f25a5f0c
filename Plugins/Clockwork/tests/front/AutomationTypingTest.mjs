// Typing at a person's pace into the automations' fields while an automation runs and the page
// follows it: a step's title (renamed with Return), the automation's name, and the instructions of
// the New automation sheet, each typed with no pause, 30 ms and 150 ms between keys and read back
// exactly. The running step is a real `sh` that prints a line every 50 ms. Chromium is Debian's;
// nothing is downloaded.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { changesSeen, focusedHolds, typeAtEachPace, typed, watchChanges } from '../../../../testing/front/typing.mjs';
import { Workbench } from '../../../../testing/front/workbench.mjs';

const bench = new Workbench();
bench.plugin('libClockwork.so');
// The port file stands for an engine's (none runs).
fs.writeFileSync(path.join(bench.home, 'engine.port'), '4321\n');
await bench.start();

const problems = [];
let page = null;
// Each field is typed into while the automation runs; where the page shows the run going on (its
// times counting up), the page changes around the field meanwhile.
const whileRunning = async (name, typing, { changing = true } = {}) => {
  await watchChanges(page);
  await typing();
  if (changing) assert.ok(await changesSeen(page) > 10, name + ': the page changed while the person typed');
};
try {
  page = await bench.open(problems);

  // An automation whose Run Button starts a Shell step that runs on.
  await page.locator('[aria-label="Automations"][role="tab"]').click();
  await page.getByText('New automation', { exact: true }).click();
  await page.getByText('Advanced', { exact: true }).click();
  const canvas = page.locator('.vx-surface[data-pointer]');
  await canvas.waitFor();
  const search = page.locator('input[placeholder="Add a step"]');
  const add = async (x, y, step) => {
    await canvas.dblclick({ position: { x, y } });
    await search.waitFor();
    await page.getByText(step, { exact: true }).click();
    await search.waitFor({ state: 'detached' });
  };
  await add(60, 12, 'Run Button');
  await add(650, 12, 'Shell');
  const shell = page.getByRole('group', { name: 'Shell' });
  const command = shell.locator('input[placeholder="Command"]');
  await command.click();
  await page.keyboard.type('i=0; while [ $i -lt 6000 ]; do echo line $i; i=$((i+1)); sleep 0.05; done');
  await focusedHolds(page, 'i=0; while [ $i -lt 6000 ]; do echo line $i; i=$((i+1)); sleep 0.05; done');
  const centre = async (locator) => {
    const box = await locator.boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  };
  const from = await centre(page.getByRole('group', { name: 'Run Button' }).locator('[title="Fire · pulse"]'));
  const to = await centre(shell.locator('[title="Start · pulse"]'));
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 8 });
  await page.mouse.up();
  await shell.getByText('from Run Button', { exact: true }).waitFor();
  await page.getByText('Run now', { exact: true }).click();
  await page.getByText('Stop', { exact: true }).first().waitFor();

  // A step's title: a double click on it opens its field, Return renames the step.
  let title = 'Shell';
  await whileRunning('a step\'s title', () => typeAtEachPace(page, 'a step\'s title', page.locator('input[placeholder="Shell"]'), {
    enter: async () => {
      await canvas.getByText(title, { exact: true }).dblclick();
      await page.waitForFunction(() => document.activeElement.matches('input[placeholder="Shell"]'));
    },
    after: async (text) => {
      await page.keyboard.press('Enter');
      await page.locator('input[placeholder="Shell"]').waitFor({ state: 'detached' });
      await canvas.getByText(text, { exact: true }).waitFor();
      title = text;
    },
  }), { changing: false });
  await bench.shot(page, 'typed-step-title');

  // The automation's name, over the run as it goes on (its times counting up).
  await page.getByText('Runs', { exact: true }).click();
  await page.getByText(/^Running · /).first().waitFor();
  const name = page.locator('input[aria-label="Name"]').first();
  await whileRunning('the automation\'s name', () => typeAtEachPace(page, 'the automation\'s name', name));
  await bench.shot(page, 'typed-name');
  // The run went on the whole time.
  await page.getByText('Stop', { exact: true }).first().waitFor();

  // The New automation sheet's instructions, over the list that shows the run.
  await page.locator('svg[data-symbol="chevron.left"]').first().click();
  await page.getByText(typed, { exact: true }).first().waitFor();
  await page.getByText('New automation', { exact: true }).click();
  const instructions = page.locator('[aria-label="Instructions"] textarea, textarea[aria-label="Instructions"]').first();
  await instructions.waitFor();
  await whileRunning('the instructions', () => typeAtEachPace(page, 'the New automation sheet\'s instructions', instructions));
  await bench.shot(page, 'typed-instructions');
  await page.getByText('Cancel', { exact: true }).click();
  await instructions.waitFor({ state: 'detached' });

  assert.deepEqual(problems, []);
  console.log('every key typed arrived, in order, while the automation ran; screenshots in ' + bench.output);
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  await bench.stop();
}
