// The automations plug-in in headless Chromium, through the real host: a new automation opened in the
// step editor ("New automation", then "Advanced"), a Run Button and a Shell step added by double
// clicks on the canvas and picks in the step library, the shell's command typed into its card, a
// wire dragged from the Run Button's "Fire" to the Shell's "Start", a run with "Run now" whose
// Shell step gets its check mark and whose output "hi" the runs view shows, a card dragged, the
// canvas zoomed with the wheel, and the move and then the wire undone with Ctrl-Z. The Shell step
// runs a real `sh`. Screenshots of each stage are kept in VEXO_TEST_OUTPUT.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { checkLayout } from '../../../../testing/front/layout.mjs';
import { Workbench } from '../../../../testing/front/workbench.mjs';

const bench = new Workbench();
bench.plugin('libClockwork.so');
// The port file stands for an engine's (none runs).
fs.writeFileSync(path.join(bench.home, 'engine.port'), '4321\n');
await bench.start();

const problems = [];
let page = null;
// Each stage's picture is kept, and the stage put through the layout check.
const shot = async (name) => {
  await bench.shot(page, name);
  await checkLayout(page, name);
};
try {
  page = await bench.open(problems);

  // A new automation, made in the step editor.
  await page.locator('[aria-label="Automations"][role="tab"]').click();
  await page.getByText('New automation', { exact: true }).click();
  await page.getByText('Advanced', { exact: true }).click();
  const canvas = page.locator('.vx-surface[data-pointer]');
  await canvas.waitFor();
  // The new automation's steps: its schedule, its folder and its agent.
  await page.getByRole('group', { name: 'Agent' }).waitFor();
  await shot('canvas');

  // Steps added where the canvas is double-clicked, from the step library that opens there: one
  // picked with a click, one searched for by typing (the library's field has the keys) and Return.
  const search = page.locator('input[placeholder="Add a step"]');
  const library = async (x, y) => {
    await canvas.dblclick({ position: { x, y } });
    await search.waitFor();
  };
  // Above the schedule's card, and right of the agent's.
  await library(60, 12);
  await page.getByText('Run Button', { exact: true }).click();
  await search.waitFor({ state: 'detached' });
  await library(650, 12);
  await page.waitForFunction(() => document.activeElement.matches('input[placeholder="Add a step"]'));
  await page.keyboard.type('shell');
  await page.getByText('Clear Folders', { exact: true }).waitFor({ state: 'detached' });
  await page.waitForFunction(() => document.activeElement.value === 'shell');
  await shot('library');
  await page.keyboard.press('Enter');
  await search.waitFor({ state: 'detached' });
  const runButton = page.getByRole('group', { name: 'Run Button' });
  const shell = page.getByRole('group', { name: 'Shell' });
  const fire = runButton.locator('[title="Fire · pulse"]');
  const start = shell.locator('[title="Start · pulse"]');
  await fire.waitFor();
  await start.waitFor();

  // The shell's command, typed into its card.
  const command = shell.locator('input[placeholder="Command"]');
  await command.click();
  await page.keyboard.type('echo hi');
  await page.waitForFunction(() => document.querySelector('input[placeholder="Command"]').value === 'echo hi');

  // A wire dragged from the Run Button's "Fire" to the Shell's "Start".
  const centre = async (locator) => {
    const box = await locator.boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  };
  const drag = async (from, to) => {
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x + (to.x - from.x) / 3, from.y + (to.y - from.y) / 3, { steps: 4 });
    await page.mouse.move(to.x, to.y, { steps: 8 });
    await page.mouse.up();
  };
  await drag(await centre(fire), await centre(start));
  const wired = shell.getByText('from Run Button', { exact: true });
  await wired.waitFor();
  await shot('wired');

  // A run: the Shell step gets its check mark, and the runs view shows what it printed.
  await page.getByText('Run now', { exact: true }).click();
  await shell.locator('svg[data-symbol="checkmark"]').waitFor();
  await page.getByText('Run now', { exact: true }).waitFor();
  await shot('ran');
  const chip = (name) => page.locator('button[aria-selected="true"]', { hasText: name });
  await page.getByText('Runs', { exact: true }).click();
  await chip('Runs').waitFor();
  await canvas.waitFor({ state: 'detached' });
  await page.getByText(/^hi$/).first().waitFor();
  await shot('runs');
  // Back on the steps, the canvas has the keys: no field of a card takes them.
  await page.getByText('Steps', { exact: true }).click();
  await chip('Steps').waitFor();
  await start.waitFor();
  assert.equal(await page.evaluate(() => document.activeElement.closest('.vx-field') === null), true);

  // A card dragged by its header moves, by as much as the pointer did.
  const shellAt = ([x, y]) => {
    const card = document.querySelector('.vx-surface[data-pointer] [aria-label="Shell"]');
    const box = card && card.getBoundingClientRect();
    return !!box && Math.abs(box.x - x) < 2 && Math.abs(box.y - y) < 2;
  };
  const placed = await shell.boundingBox();
  const title = await centre(shell.getByText('Shell', { exact: true }));
  await drag(title, { x: title.x + 60, y: title.y + 120 });
  await page.waitForFunction(shellAt, [placed.x + 60, placed.y + 120]);
  await shot('moved');

  // The wheel with Control held zooms about the pointer: the layer of the cards takes another
  // transform; zoomed back out about the same point, the cards are where they were. The style of
  // the cards' layer, unless it is the one given:
  const layerStyle = (besides) => {
    const style = [...document.querySelectorAll('.vx-surface[data-pointer] .vx-xform')]
      .find((node) => !node.parentElement.closest('.vx-xform')).getAttribute('style');
    return style !== besides ? style : null;
  };
  const unzoomed = await page.evaluate(layerStyle, null);
  const box = await canvas.boundingBox();
  await page.mouse.move(box.x + 300, box.y + 300);
  await page.keyboard.down('Control');
  await page.mouse.wheel(0, -100);
  await page.waitForFunction(layerStyle, unzoomed);
  await shot('zoomed');
  await page.mouse.wheel(0, 50);
  await page.keyboard.up('Control');
  await page.waitForFunction(shellAt, [placed.x + 60, placed.y + 120]);

  // Ctrl-Z undoes the move, then the wire.
  await page.keyboard.press('Control+z');
  await page.waitForFunction(shellAt, [placed.x, placed.y]);
  await wired.waitFor();
  await page.keyboard.press('Control+z');
  await wired.waitFor({ state: 'detached' });
  await shot('undone');

  assert.deepEqual(problems, []);
  console.log('the automations work in the browser; screenshots in ' + bench.output);
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  await bench.stop();
}
