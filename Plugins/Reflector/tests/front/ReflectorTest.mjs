// The window tab in headless Chromium through the host's web front, under an X server of the
// test's own: two applications run beside the host (the test window program, and the same program
// under another name), "Show Window…" opens a window tab whose picker lists their windows grouped
// by application (in every style, light and dark), typing narrows the list, and picking a window
// makes the tab mirror it. Screenshots at 1440×900 and 1100×700, each with the layout check, are kept in VEXO_TEST_OUTPUT for a person
// to judge. Chromium is Debian's; nothing is downloaded.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { checkLayout } from '../../../../testing/front/layout.mjs';
import { everyLook, styleLibraries } from '../../../../testing/front/looks.mjs';
import { giveUp, Workbench } from '../../../../testing/front/workbench.mjs';

const bench = new Workbench();
for (const library of ['libReflector.so', ...styleLibraries]) bench.plugin(library);
const programs = bench.folder('programs');
const display = await startXvfb();
const sketchpad = path.join(programs, 'sketchpad');
fs.symlinkSync(path.join(bench.bin, 'vexo-test-window'), sketchpad);
const apps = [
  spawn(path.join(bench.bin, 'vexo-test-window'), [path.join(programs, 'terminal.log'), 'Build log', 'Release notes'],
    { env: { ...process.env, DISPLAY: display.name }, stdio: 'ignore' }),
  spawn(sketchpad, [path.join(programs, 'sketchpad.log'), 'Untitled sketch'], { env: { ...process.env, DISPLAY: display.name }, stdio: 'ignore' }),
];

const problems = [];
let page = null;
const sizes = [{ width: 1440, height: 900 }, { width: 1100, height: 700 }];
const shoot = async (name) => {
  for (const size of sizes) {
    await page.setViewportSize(size);
    await checkLayout(page, name + ' at ' + size.width + '×' + size.height);
    await bench.shot(page, name + '-' + size.width);
  }
};
try {
  await bench.start({ DISPLAY: display.name });
  page = await bench.open(problems);
  await page.setViewportSize(sizes[0]);
  await page.getByText('No tabs are open', { exact: true }).waitFor();

  // "Show Window…" from the command palette opens a window tab in its picker.
  await page.keyboard.press('Control+Shift+P');
  await page.locator('input[placeholder="Type a command"]').waitFor();
  await page.keyboard.type('Show Window');
  await page.getByRole('group', { name: 'Command Palette' }).getByText('Show Window\u2026', { exact: true }).first().waitFor();
  await page.keyboard.press('Enter');
  const field = page.getByRole('textbox', { name: 'Filter windows' });
  await field.waitFor();
  await page.getByText('Release notes', { exact: true }).waitFor();
  await page.getByText('Untitled sketch', { exact: true }).waitFor();
  // One section per application, each headed by its name.
  await page.getByText('vexo-test-windo', { exact: true }).waitFor();
  await page.getByText('sketchpad', { exact: true }).waitFor();
  await page.getByText('320\u00D7200').first().waitFor();
  await shoot('window-picker');
  // The picker in every style, light and dark.
  for (const size of sizes) {
    await page.setViewportSize(size);
    await everyLook(bench, page, 'window-picker');
  }

  // Typing narrows the list to the matching windows; a query that matches nothing says so.
  await field.click();
  await page.keyboard.type('zzz');
  await page.getByText('No window\'s app or title has \u201Czzz\u201D.', { exact: true }).waitFor();
  for (let i = 0; i < 3; ++i) await page.keyboard.press('Backspace');
  await page.keyboard.type('release');
  await page.getByText('Untitled sketch', { exact: true }).waitFor({ state: 'hidden' });

  // Picking the window makes the tab mirror it: the picker goes and the tab takes the window's title.
  await page.getByText('Release notes', { exact: true }).click();
  await field.waitFor({ state: 'hidden' });
  await page.getByText('vexo-test-windo \u2014 Release notes', { exact: true }).first().waitFor();
  await shoot('window-tab-mirroring');
  assert.deepEqual(problems, []);
  console.log('the window picker lists two applications grouped and the tab mirrors the picked window; screenshots in ' + bench.output);
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  await bench.stop();
  for (const app of apps) app.kill('SIGTERM');
  display.process.kill('SIGTERM');
}

// Xvfb on a display number it picks itself, without TCP.
async function startXvfb() {
  const started = spawn('/usr/bin/Xvfb', ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const name = await new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error('Xvfb gave no display number')), giveUp);
    started.stdio[3].on('data', (chunk) => {
      seen += chunk;
      if (!seen.includes('\n')) return;
      clearTimeout(timer);
      resolve(':' + seen.trim());
    });
  });
  return { name, process: started };
}
