// The address of the code-hosting service set where a person looks for it: a host started with no
// address shows Settings › Account with its field; a typed text that is no http(s) address is
// refused with the reason and kept nowhere; the fake Forgely's address, typed and kept with Return,
// is written to the settings file; and `vexo sign-in`, run once the host has quit, signs in
// through it. Each state is put through the layout check at 1440×900 and 1100×700 and kept as a
// screenshot in VEXO_TEST_OUTPUT. Chromium is Debian's; nothing is downloaded.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { startForgely } from '../../../testing/front/forgely.mjs';
import { checkLayout } from '../../../testing/front/layout.mjs';
import { focusedHolds, typeOnKeys } from '../../../testing/front/typing.mjs';
import { giveUp, Workbench } from '../../../testing/front/workbench.mjs';

const bench = new Workbench();
bench.plugin('libWorkbench.so');
const token = 'fgt_account_s3cret';
const forgely = await startForgely(bench, 'grace');
const { origin, control } = forgely;
const settingsFile = path.join(bench.home, 'Settings', 'vexo.json');
const kept = () => (fs.existsSync(settingsFile) ? JSON.parse(fs.readFileSync(settingsFile, 'utf8'))['vexo.forgely.api'] : undefined);

const problems = [];
let page = null;
try {
  await bench.start();
  page = await bench.open(problems, { viewport: { width: 1440, height: 900 } });
  const checked = async (name) => {
    for (const size of [{ width: 1440, height: 900 }, { width: 1100, height: 700 }]) {
      await page.setViewportSize(size);
      await checkLayout(page, name + ' at ' + size.width + '×' + size.height);
      await bench.shot(page, name + '-' + size.width);
    }
    await page.setViewportSize({ width: 1440, height: 900 });
  };
  await page.locator('[aria-label="Projects"][role="tab"]').waitFor();

  await page.keyboard.press('Control+Comma');
  const settings = page.getByRole('group', { name: 'Settings' });
  await settings.waitFor();
  await settings.getByText('Account', { exact: true }).click();
  const field = settings.locator('input[aria-label="Forgely address"]');
  await settings.getByText(/^Not set: publishing, workflow runs and rooms/).waitFor();
  await checked('account-unset');

  // Not an address: refused with the reason, and nothing is kept.
  await field.click();
  await typeOnKeys(page, 'forgely.example.com', 120);
  await focusedHolds(page, 'forgely.example.com');
  await page.keyboard.press('Enter');
  const refusal = settings.getByText(/^Forgely's address must be an http:\/\/ or https:\/\/ address/);
  await refusal.waitFor();
  assert.equal(kept(), undefined, 'a refused address is kept nowhere');
  await checked('account-refused');

  // The service's address: kept with Return, in the settings file, and shown as the one in use.
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Backspace');
  await typeOnKeys(page, origin, 120);
  await focusedHolds(page, origin);
  await page.keyboard.press('Enter');
  await settings.getByText('Publishing, workflow runs and rooms reach Forgely at ' + origin + '.', { exact: true }).waitFor();
  assert.equal(await refusal.count(), 0, 'the reason goes once an address is kept');
  for (let waited = 0; kept() !== origin; waited += 100) {
    assert.ok(waited < giveUp, 'the address never reached the settings file');
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  await checked('account-kept');
  await page.keyboard.press('Escape');
  await settings.waitFor({ state: 'detached' });
  assert.deepEqual(problems, []);

  // Quit, then sign in through the kept address.
  await page.context().close();
  page = null;
  bench.host.kill('SIGTERM');
  await bench.exited;
  await control('POST', 'tokens', { token });
  const signIn = spawnSync(path.join(bench.bin, 'vexo'), ['--plugins', bench.plugins, 'sign-in'],
    { input: token + '\n', encoding: 'utf8', timeout: giveUp,
      env: { ...process.env, VEXO_HOME: bench.home, XDG_DATA_HOME: bench.folder('data'), XDG_STATE_HOME: bench.folder('state'),
        XDG_RUNTIME_DIR: bench.folder('run'), HOME: bench.folder('user'), ASAN_OPTIONS: 'detect_leaks=0' } });
  assert.equal(signIn.status, 0, signIn.stderr);
  assert.match(signIn.stdout, /Signed in to Forgely as grace\./);

  // The front's messages all arrived whole.
  const logs = path.join(bench.root, 'state', 'VEXO');
  const lines = fs.readdirSync(logs).filter((name) => /\.(jsonl|log)$/.test(name))
    .flatMap((name) => fs.readFileSync(path.join(logs, name), 'utf8').split('\n'));
  assert.deepEqual(lines.filter((line) => /front\.resync|front\.message\.dropped/.test(line)), []);
  console.log('the service\'s address is set in Settings › Account, checked, kept, and signs in');
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  await bench.stop();
  await forgely.stop();
}
