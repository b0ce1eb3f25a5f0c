// The load indicators in headless Chromium, through the host's web front: the engine reads a
// fixture machine whose memory is stalled and counts one fake Claude Code session, and the toolbar
// shows the memory icon in red; hovering it opens its card below it. Checked at 1440×900 and
// 1100×700 with the layout check, and in every style, light and dark, with the contrast check too. When the processor then gets busy its icon comes in growing from
// half its size about its centre on the spring (held part way in, it is smaller, its centre in
// place). Screenshots are kept in VEXO_TEST_OUTPUT. Chromium is Debian's; nothing is downloaded.

import assert from 'node:assert/strict';

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { checkLayout } from '../../../../testing/front/layout.mjs';
import { everyLook, styleLibraries } from '../../../../testing/front/looks.mjs';
import { heldBox, holdEntering, letGo, motions, watchMotion } from '../../../../testing/front/motion.mjs';
import { Workbench, giveUp } from '../../../../testing/front/workbench.mjs';

const bench = new Workbench();
for (const library of ['libGauges.so', ...styleLibraries]) bench.plugin(library);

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
    // The card opens while the pointer rests on the icon.
    const card = async () => {
      await page.mouse.move(width / 2, height / 2);
      await page.getByText('Memory critical', { exact: true }).waitFor({ state: 'detached' });
      await icon.hover();
      await page.getByText('Memory critical', { exact: true }).waitFor();
      await page.getByText('1 Claude Code sessions running, 0 mid-turn', { exact: true }).waitFor();
    };
    await card();
    await checkLayout(page, 'load card ' + width);
    await bench.shot(page, 'load-card-' + width);
    await everyLook(bench, page, 'load-card', { ready: card });
  }

  // Sixteen runnable tasks on four cores: the processor's icon comes in beside the memory's.
  await page.mouse.move(10, 500);
  await watchMotion(page);
  await holdEntering(page, 'CPU', 40);
  fs.writeFileSync(path.join(proc, 'loadavg'), '16.00 8.00 4.00 16/100 42\n');
  const cpu = page.locator('[aria-label^="CPU critical: "]');
  await cpu.waitFor();
  const entering = await heldBox(page);
  await bench.shot(page, 'cpu-icon-entering');
  await letGo(page);
  await page.waitForFunction(() => !document.querySelector('.vx-entering'));
  const settled = await cpu.boundingBox();
  assert.ok(entering.width < settled.width * 0.8, `the icon was ${entering.width} of ${settled.width} px wide as it came`);
  assert.ok(Math.abs((entering.left + entering.right) / 2 - (settled.x + settled.width / 2)) < 1, 'it grows about its centre');
  const came = (await motions(page)).find((noted) => noted.phase === 'enter' && noted.label.startsWith('CPU critical'));
  assert.ok(came, 'the icon came in animated');
  assert.deepEqual([came.names, came.from, came.origin], [['vx-enter'], 'scale(0.5)', `${settled.width / 2}px ${settled.height / 2}px`]);
  assert.match(came.easing, /^linear\(0,/);
  await checkLayout(page, 'two icons');
  await bench.shot(page, 'two-icons');
  assert.deepEqual(bench.logged(['front.resync', 'front.message.dropped']), []);
  console.log('the memory icon shows in the toolbar and its card opens on hover; the processor icon grows in');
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
