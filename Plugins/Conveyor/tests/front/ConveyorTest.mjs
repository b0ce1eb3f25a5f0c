// The workflow runs in headless Chromium, on the real host with the projects and runs plug-ins,
// signed in (as `vexo sign-in` keeps a token) to the fake Forgely run as a program of its own: a
// project whose remote is on the fake is focused from the Projects page; the status item shows
// its running run, the right sidebar's Runs panel the run's jobs and steps, and the status item
// opens a log tab that follows the run's 2,000 lines, of which only those in sight reach the page;
// opened in three splits, at 1440×900 and 1100×700, each log keeps its lines' text readable.
// Screenshots of each are kept in VEXO_TEST_OUTPUT. Chromium is Debian's; nothing is downloaded.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { startForgely } from '../../../../testing/front/forgely.mjs';
import { giveUp, Workbench } from '../../../../testing/front/workbench.mjs';

const bench = new Workbench();
for (const library of ['libWorkbench.so', 'libConveyor.so']) bench.plugin(library);
const token = 'fgt_runs_s3cret';

const forgely = await startForgely(bench, 'ada');
const { origin, control } = forgely;

// A repository with one commit on "main" whose remote is ada/site on the fake, found as a project.
const projects = bench.folder('projects');
const repository = path.join(projects, 'site');
fs.mkdirSync(repository);
const git = (...args) => {
  const ran = spawnSync('git', ['-c', 'user.name=Ada', '-c', 'user.email=ada@example.com', '-c', 'init.defaultBranch=main', ...args],
    { cwd: repository, encoding: 'utf8' });
  assert.equal(ran.status, 0, ran.stderr);
};
git('init', '-q');
fs.writeFileSync(path.join(repository, 'README.md'), 'hello\n');
git('add', '.');
git('commit', '-q', '-m', 'Start');
git('remote', 'add', 'origin', origin + '/ada/site.git');

const settings = path.join(bench.home, 'Settings');
fs.mkdirSync(settings, { recursive: true });
fs.writeFileSync(path.join(settings, 'vexo.json'),
  JSON.stringify({ 'vexo.forgely.api': origin, 'vexo.projects.patterns': projects + '/*' }));
const environment = { VEXO_HOME: bench.home, XDG_DATA_HOME: bench.folder('data'), XDG_STATE_HOME: bench.folder('state'),
  XDG_RUNTIME_DIR: bench.folder('run'), HOME: bench.folder('user'), ASAN_OPTIONS: 'detect_leaks=0' };

// A running run of two jobs, the first with its steps under way, and 2,000 lines of its log.
const started = Date.now() - 65000;
const steps = [['s1', 'Check out', 1, 'succeeded'], ['s2', 'Compile', 2, 'running'], ['s3', 'Test', 3, 'queued']]
  .map(([id, name, order, status]) => ({ id, name, order, status }));
const lineCount = 2000;
const line = (i) => ({ job: 'build', at: started + i * 10,
  data: i % 3 === 0 ? 'plain line ' + i
    : JSON.stringify({ msg: 'line ' + i + (i % 250 === 0 ? ' failed to resolve a symbol' : ''), job: 'build',
      step: i < 1000 ? 'Check out' : 'Compile', level: i % 250 === 0 ? 'error' : 'info' }) });

let page = null;
try {
  await control('POST', 'tokens', { token });
  await control('POST', 'runs', { owner: 'ada', name: 'site', run: { id: 'r7', number: 7, status: 'running',
    workflow: '.forgely/workflows/ci.yml', createdAt: started, jobs: [
      { id: 'j1', name: 'build', status: 'running', startedAt: started + 2000, steps },
      { id: 'j2', name: 'deploy', status: 'queued', steps: [] }] } });
  const addLines = async (first, count) => control('POST', 'logs', { owner: 'ada', name: 'site', run: 'r7', pageSize: 500,
    lines: Array.from({ length: count }, (_, i) => line(first + i)) });
  for (let first = 1; first < 1900; first += 475) await addLines(first, 475);

  const signIn = spawnSync(path.join(bench.bin, 'vexo'), ['--plugins', bench.plugins, 'sign-in'],
    { input: token + '\n', encoding: 'utf8', timeout: giveUp, env: { ...process.env, ...environment } });
  assert.equal(signIn.status, 0, signIn.stderr);

  await bench.start();
  const context = await bench.browser.newContext({ viewport: { width: 1440, height: 900 } });
  page = await context.newPage();
  page.setDefaultTimeout(90000);
  await page.goto(bench.address);

  // The project in focus: the status item shows its running run.
  await page.locator('[aria-label="Projects"][role="tab"]').click();
  await page.getByText('site', { exact: true }).first().click();
  const item = page.getByText(/^ci #7 · Running \d+m \d+s$/);
  await item.waitFor();
  await bench.shot(page, 'status-item');

  // The right sidebar's panel: the repository, the run's jobs and steps, its buttons.
  await page.getByRole('button', { name: 'Toggle Right Sidebar' }).click();
  for (const text of ['ada/site', 'on main', 'Check out', 'Compile', 'deploy', 'Log', 'Cancel', 'Open in Browser'])
    await page.getByText(text, { exact: true }).first().waitFor();
  await page.getByText('live', { exact: true }).waitFor();
  await bench.shot(page, 'runs-panel');

  // The status item opens the run's log to the right: the header with the run's state, time and
  // jobs, and the lines it holds, of which only those in sight reach the page.
  await item.click();
  await page.getByText(/^Running · \d+m \d+s$/).first().waitFor();
  // It follows the log: its last line in sight.
  await page.getByText('line 1900', { exact: true }).waitFor();
  await page.getByText('Live', { exact: true }).waitFor();
  await addLines(1901, 100);
  // The feed has read them once it asks after the last.
  for (let waited = 0; ; waited += 250) {
    const asked = await (await fetch(origin + '/_control/requests')).json();
    if (asked.some((request) => request.path.endsWith('/runs/r7/logs') && request.query.includes('after=2000'))) break;
    assert.ok(waited < 90000, 'the feed never read the last lines');
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
  await page.getByText('line 1999', { exact: true }).waitFor();
  assert.equal(await page.getByText('line 1500', { exact: true }).count(), 0, 'the lines far from sight are not on the page');
  await bench.shot(page, 'log-tab');

  // Opened again beside itself until the stage holds three splits, each log keeps its lines'
  // text readable: in a split too narrow to hold it beside its time and step it goes under them,
  // never squeezed into a column of letters.
  await item.click();
  await page.getByRole('button', { name: 'Log', exact: true }).first().click();
  for (const [width, height] of [[1440, 900], [1100, 700]]) {
    await page.setViewportSize({ width, height });
    // The texts of the plain lines each pane has built, with their widths and heights in lines.
    const measured = () => page.evaluate(() => [...document.querySelectorAll('[aria-label="Pane"]')].map((pane) =>
      [...pane.querySelectorAll('.vx-text')].filter((text) => /^plain line \d+$/.test(text.textContent) && text.offsetParent)
        .map((text) => {
          const box = text.getBoundingClientRect();
          return { width: Math.round(box.width), lines: Math.round(box.height / (parseFloat(getComputedStyle(text).lineHeight) || 15)) };
        })));
    const readable = (panes) => panes.length === 3 && panes.every((texts) => texts.length > 0 &&
      texts.every((text) => text.width > 60 && text.lines === 1));
    let panes = await measured();
    for (const until = Date.now() + giveUp; !readable(panes) && Date.now() < until;) {
      await new Promise((resume) => setTimeout(resume, 100));
      panes = await measured();
    }
    assert.ok(readable(panes), `each of the three logs shows its lines' text whole at ${width}: ${JSON.stringify(panes.map((texts) => texts[0]))}`);
    await bench.shot(page, 'log-splits-' + width);
  }
  assert.deepEqual(bench.logged(['front.resync', 'front.message.dropped']), []);
  console.log('the runs show in the status bar, the panel and log tabs that build only the lines in sight and keep them readable');
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  await bench.stop();
  await forgely.stop();
}
