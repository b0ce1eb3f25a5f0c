// The load indicators in headless Chromium, through the host's web front: the engine reads a
// fixture machine whose memory is stalled and counts one fake Claude Code session, and the toolbar
// shows the memory icon in red; hovering it opens its card below it. Checked at 1440×900 and
// 1100×700 with the layout check; screenshots are kept in VEXO_TEST_OUTPUT. Chromium is Debian's;
// nothing is downloaded.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { checkLayout } from '../../../../testing/front/layout.mjs';
import { Workbench, giveUp } from '../../../../testing/front/workbench.mjs';

const bench = new Workbench();
bench.plugin('libGauges.so');

// Four idle cores and 8 GB, every task stalled on memory half the time.
const proc = bench.folder('proc');
fs.mkdirSync(path.join(proc, 'pressure'));
fs.writeFileSync(path.join(proc, 'loadavg'), '0.50 0.40 0.30 1/100 42\n');
fs.writeFileSync(path.join(proc, 'stat'), 'cpu 100 0 100 800 0 0 0 0\ncpu0 1 1 1 1\ncpu1 1 1 1 1\ncpu2 1 1 1 1\ncpu3 1 1 1 1\n');
fs.writeFileSync(path.join(proc, 'meminfo'), 'MemTotal: 8388608 kB\nMemAvailable: 262144 kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n');
fs.writeFileSync(path.join(proc, 'pressure', 'memory'),
  'some avg10=60.00 avg60=40.00 avg300=20.00 total=9\nfull avg10=50.00 avg60=30.00 avg300=10.00 total=5\n');

const environment = { VEXO_HOME: bench.home, XDG_DATA_HOME: bench.folder('data'), XDG_STATE_HOME: bench.folder('state'),
  XDG_RUNTIME_DIR: bench.folder('run'), HOME: bench.folder('user'), CLAUDE_CONFIG_DIR: bench.folder('claude'),
  ASAN_OPTIONS: 'detect_leaks=0' };
const engine = spawn(path.join(bench.bin, 'VEXOEngine'), [], {
  env: { ...process.env, ...environment, VEXO_ENGINE_PROC: proc }, stdio: 'ignore' });
const engineGone = new Promise((resolve) => engine.once('exit', resolve));
// One fake Claude Code session, waiting for a prompt, which the engine counts.
const agent = spawn(path.join(bench.bin, 'fake-claude'), [], {
  cwd: bench.folder('project'), env: { ...process.env, CLAUDE_CONFIG_DIR: environment.CLAUDE_CONFIG_DIR },
  stdio: ['pipe', 'ignore', 'ignore'] });
const agentGone = new Promise((resolve) => agent.once('exit', resolve));

let page = null;
try {
  const portFile = path.join(bench.home, 'engine.port');
  for (let waited = 0; !fs.existsSync(portFile); waited += 100) {
    if (waited > giveUp) throw new Error('the engine wrote no port');
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  await bench.start({ CLAUDE_CONFIG_DIR: environment.CLAUDE_CONFIG_DIR });
  const context = await bench.browser.newContext({ viewport: { width: 1440, height: 900 } });
  page = await context.newPage();
  page.setDefaultTimeout(giveUp);
  await page.goto(bench.address);

  const icon = page.locator('[aria-label^="Memory critical: "]');
  for (const [width, height] of [[1440, 900], [1100, 700]]) {
    await page.setViewportSize({ width, height });
    await page.mouse.move(width / 2, height / 2);
    await icon.waitFor();
    await page.getByText('Memory critical', { exact: true }).waitFor({ state: 'detached' });
    await icon.hover();
    await page.getByText('Memory critical', { exact: true }).waitFor();
    await page.getByText('1 Claude Code sessions running, 0 mid-turn', { exact: true }).waitFor();
    await checkLayout(page, 'load card ' + width);
    await bench.shot(page, 'load-card-' + width);
  }
  console.log('the memory icon shows in the toolbar and its card opens on hover');
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  await bench.stop();
  agent.stdin.end();
  await agentGone;
  engine.kill('SIGTERM');
  await engineGone;
}
