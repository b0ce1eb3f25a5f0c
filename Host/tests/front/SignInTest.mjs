// Signing in to the code-hosting service: the fake Forgely runs as a program of its own on loopback
// and is told the token over loopback; `vexo sign-in` keeps the token after the service knew it,
// the host started next checks it against the service, and the New Project sheet names the
// account's repository. A click still acts when a drawing replaces the element it pressed before
// its release, or moves it from under the pointer. Chromium is Debian's; nothing is downloaded.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { startForgely } from '../../../testing/front/forgely.mjs';
import { giveUp, Workbench } from '../../../testing/front/workbench.mjs';

const bench = new Workbench();
bench.plugin('libWorkbench.so');
const token = 'fgt_browser_s3cret';

const forgely = await startForgely(bench, 'grace');
const { origin, control } = forgely;

const settings = path.join(bench.home, 'Settings');
fs.mkdirSync(settings, { recursive: true });
fs.writeFileSync(path.join(settings, 'vexo.json'), JSON.stringify({ 'vexo.forgely.api': origin }));
const environment = { VEXO_HOME: bench.home, XDG_DATA_HOME: bench.folder('data'), XDG_STATE_HOME: bench.folder('state'),
  XDG_RUNTIME_DIR: bench.folder('run'), HOME: bench.folder('user'), ASAN_OPTIONS: 'detect_leaks=0' };

let page = null;
try {
  // The token goes in by the command line, as a person pastes it; the host checks it as it starts.
  await control('POST', 'tokens', { token });
  const signIn = spawnSync(path.join(bench.bin, 'vexo'), ['--plugins', bench.plugins, 'sign-in'],
    { input: token + '\n', encoding: 'utf8', timeout: giveUp, env: { ...process.env, ...environment } });
  assert.equal(signIn.status, 0, signIn.stderr);
  assert.match(signIn.stdout, /Signed in to Forgely as grace\./);

  await bench.start();
  const context = await bench.browser.newContext({ viewport: { width: 1440, height: 900 } });
  page = await context.newPage();
  page.setDefaultTimeout(giveUp);
  await page.goto(bench.address);
  // Each click lands while a drawing replaces what it pressed, and still acts.
  await bench.clickWhileRedrawn(page, page.locator('[aria-label="Projects"]').first());
  await bench.clickWhileRedrawn(page, page.getByText('New project', { exact: true }));
  const sheet = page.getByRole('dialog').filter({ hasText: 'New Project' }).first();
  await sheet.getByText(/^Repo grace\/name, deployed to /).waitFor();
  assert.equal(await sheet.getByText('Sign In…', { exact: true }).count(), 0);
  await bench.shot(page, 'signed-in');
  // A sheet's button moved from under a pointer that stayed put between press and release acts.
  await bench.clickWhileMoved(page, sheet.getByText('Cancel', { exact: true }));
  await sheet.waitFor({ state: 'detached' });

  const asked = (await control('GET', 'requests')).filter((request) => request.path === '/user');
  assert.ok(asked.length >= 2, 'the command and the host each asked who signed in');
  console.log('the workbench signs in to the fake service and names the account');
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  await bench.stop();
  await forgely.stop();
}
