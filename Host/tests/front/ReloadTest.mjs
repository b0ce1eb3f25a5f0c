// Reloads and restarts in headless Chromium: with a terminal tab open (its screen client a child of
// the host, started while the page's connections were open) and the palette left open, the page
// reloads twice, without the palette, and a second browser tab opens, each drawing the workbench;
// the host restarts and the page left open finds it again at the same address, by itself, and
// draws it anew, the terminal tab showing the same shell, which ran on in the terminal core.
// Chromium is Debian's; nothing is downloaded.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { Workbench } from '../../../testing/front/workbench.mjs';

const bench = new Workbench();
bench.plugin(path.join(bench.testPlugins, 'libFrontTestPlugin.so'));
fs.writeFileSync(path.join(bench.home, 'engine.port'), '4321\n');
await bench.start();
const problems = [];
let page = null;
try {
  page = await bench.open(problems);
  await page.getByText('Front plug-in').waitFor();

  // A terminal tab, its shell answering.
  await page.locator('body').click({ position: { x: 700, y: 400 } });
  await page.keyboard.press('Control+Alt+T');
  const terminal = page.locator('.vx-terminal');
  await terminal.waitFor();
  await terminal.click();
  await page.keyboard.type('echo ready-$((6*7))');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => /ready-42/.test(document.querySelector('.vx-terminal').textContent));
  // The palette left open does not come back with a page opened afresh.
  const palette = page.locator('input[placeholder="Type a command"]');
  await page.keyboard.press('Control+Shift+P');
  await palette.waitFor();

  for (const time of [1, 2]) {
    await page.reload();
    await page.locator('.vx-terminal').waitFor();
    await page.getByText('Front plug-in').waitFor();
    assert.equal(await palette.count(), 0);
    await bench.shot(page, 'reloaded-' + time);
  }
  const second = await page.context().newPage();
  await second.goto(bench.address);
  await second.getByText('Front plug-in').waitFor();
  await second.close();

  // The host restarts: same address, and the open page comes back by itself.
  const address = bench.address;
  await page.evaluate(() => document.getElementById('vx-page').append(Object.assign(document.createElement('i'), { id: 'drawn-before' })));
  await bench.restartHost();
  assert.equal(bench.address, address);
  const data = bench.home;
  const file = fs.readdirSync(data, { recursive: true }).find((name) => path.basename(name) === 'front.json');
  const kept = JSON.parse(fs.readFileSync(path.join(data, file), 'utf8'));
  assert.equal(new URL(address).searchParams.get('token'), kept.token);
  assert.equal(fs.statSync(path.join(data, file)).mode & 0o777, 0o600);
  // A whole new drawing from the host that came back.
  await page.locator('#drawn-before').waitFor({ state: 'detached' });
  await page.getByText('Front plug-in').waitFor();
  await page.locator('.vx-terminal').waitFor();
  await page.waitForFunction(() => /ready-42/.test(document.querySelector('.vx-terminal').textContent));
  await bench.shot(page, 'reconnected');
  assert.deepEqual(problems, []);
  console.log('reloads, a second tab and a restart all draw the workbench');
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  await bench.stop();
}
