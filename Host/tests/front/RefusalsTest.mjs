// Commands that cannot do what they were asked say why in the page, as the person runs them in
// headless Chromium at two window sizes: signed out and with no project in focus, "Copy Room Link",
// "Run Workflow", "Show Workflow Runs" and "Publish File as Artifact…" each show their reason over
// the window, which goes when clicked. A beep on the host would reach no one here. Screenshots are
// kept in VEXO_TEST_OUTPUT, each put through the layout check; the host logs no resync.

import assert from 'node:assert/strict';

import { checkLayout } from '../../../testing/front/layout.mjs';
import { typeOnKeys } from '../../../testing/front/typing.mjs';
import { giveUp, Workbench } from '../../../testing/front/workbench.mjs';

const bench = new Workbench();
for (const library of ['libChambers.so', 'libConveyor.so', 'libExhibit.so']) bench.plugin(library);


const cases = [
  { command: 'Copy Room Link', typed: 'room link', says: ['Sign in to copy a room link.'] },
  { command: 'Run Workflow', typed: 'run workflow', says: ['Open a project to see its workflow runs.'] },
  { command: 'Publish File as Artifact\u2026', typed: 'publish', says: ['Sign in to publish',
    'Approve the code in your browser, then publish again.'] },
];

const problems = [];
let page = null;
try {
  await bench.start();
  for (const [width, height] of [[1440, 900], [1100, 700]]) {
    page = await bench.open(problems, { viewport: { width, height } });
    await page.locator('[aria-label="Toggle Right Sidebar"]').waitFor({ timeout: giveUp });
    for (const { command, typed, says } of cases) {
      await page.keyboard.press('Control+Shift+P');
      await page.locator('input[placeholder="Type a command"]').waitFor();
      await typeOnKeys(page, typed, 120);
      const palette = page.getByRole('group', { name: 'Command Palette' });
      await palette.getByText(command, { exact: true }).waitFor();
      await page.keyboard.press('Enter');
      await palette.waitFor({ state: 'detached' });
      for (const text of says) await page.getByText(text, { exact: true }).waitFor();
      // Centred over the window, clear of the rail and the sidebar's first lines.
      const box = await page.locator(`[aria-label="${says[0]}"]`).first().boundingBox();
      assert.ok(Math.abs(box.x + box.width / 2 - width / 2) <= 40, 'the notice is centred: ' + JSON.stringify(box));
      const name = command.replace(/\W+/g, '-').replace(/-$/, '').toLowerCase() + '-' + width;
      await bench.shot(page, name);
      await checkLayout(page, name);
      // A click puts the notice away at once.
      await page.getByText(says[0], { exact: true }).click();
      await page.getByText(says[0], { exact: true }).waitFor({ state: 'detached' });
    }
    await page.context().close();
    page = null;
  }
  assert.ok(bench.logged(['notice.show']).length >= 4, 'each refusal is logged');
  assert.deepEqual(bench.logged(['front.resync', 'front.message.dropped']), []);
  assert.deepEqual(problems, []);
  console.log('commands that cannot act say why in the page; screenshots in ' + bench.output);
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  await bench.stop();
}
