// The details of a thread in headless Chromium, through the real host with the threads, chat and
// details plug-ins: a Claude thread working in a git repository with one modified file shows
// "1 modified" in its "Changes" section, and a click on it writes the folder's changes file (the
// status lines, then the diff against HEAD) and opens it, as the project page's "1 changed" does;
// the thread's usage shows the cost its transcript reported. Keys typed at 120 ms a key once the
// thread opens land in its composer. At 1440×900 and 1100×700; a recording `xdg-open` stands in
// for the desktop.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { writeClaudeThread } from '../../../../testing/front/claude.mjs';
import { checkLayout } from '../../../../testing/front/layout.mjs';
import { typeOnKeys } from '../../../../testing/front/typing.mjs';
import { giveUp, Workbench } from '../../../../testing/front/workbench.mjs';

const bench = new Workbench();
for (const library of ['libStrands.so', 'libParley.so', 'libDossier.so']) bench.plugin(library);
const user = bench.folder('user');
const claude = path.join(user, '.claude');

// A repository with one commit and one file changed since.
const repository = path.join(user, 'code', 'app');
fs.mkdirSync(repository, { recursive: true });
const git = (...args) => {
  const ran = spawnSync('git', ['-c', 'user.name=Ada', '-c', 'user.email=ada@example.com', '-c', 'init.defaultBranch=main', ...args],
    { cwd: repository, encoding: 'utf8' });
  assert.equal(ran.status, 0, ran.stderr);
};
git('init', '-q');
fs.writeFileSync(path.join(repository, 'calc.py'), 'def add(a, b):\n    return a + b\n');
git('add', '.');
git('commit', '-q', '-m', 'Add the calculator');
fs.appendFileSync(path.join(repository, 'calc.py'), '\ndef mul(a, b):\n    return a * b\n');

// A thread in that repository whose agent reported its running cost.
const thread = '7a1d2b3c-1111-4222-8333-944445555611';
writeClaudeThread(claude, repository, thread, [
  { type: 'user', promptSource: 'typed', timestamp: '2026-12-01T10:00:00.000Z', message: { role: 'user', content: 'Add a mul function' } },
  { type: 'assistant', timestamp: '2026-12-01T10:00:05.000Z', message: { id: 'msg_1', role: 'assistant', model: 'claude-opus-4',
    usage: { input_tokens: 1200, output_tokens: 300 }, content: [{ type: 'text', text: 'The mul function is in.' }] } },
  { type: 'cost-state', totalCostUSD: 1.25, totalLinesAdded: 3, totalLinesRemoved: 0 }]);

const programs = bench.folder('programs');
fs.symlinkSync(path.join(bench.bin, 'fake-claude'), path.join(programs, 'claude'));
const opened = path.join(bench.root, 'opened.txt');
fs.writeFileSync(path.join(programs, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
fs.writeFileSync(path.join(bench.home, 'engine.port'), '4321\n');
await bench.start({ HOME: user, CLAUDE_CONFIG_DIR: claude, PATH: programs + ':' + process.env.PATH });

const openedFiles = () => (fs.existsSync(opened) ? fs.readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []);
const until = async (what, condition) => {
  for (let waited = 0; !condition(); waited += 100) {
    assert.ok(waited < giveUp, what);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
};

const problems = [];
let page = null;
try {
  for (const [width, height] of [[1440, 900], [1100, 700]]) {
    page = await bench.open(problems, { viewport: { width, height } });
    await page.locator('[aria-label="Threads"]').getByText('Add a mul function', { exact: true }).first().click();
    await page.getByText('The mul function is in.', { exact: true }).first().waitFor();
    // The opened thread's composer has the keyboard: keys typed at 120 ms a key all land there.
    await page.waitForFunction(() => document.activeElement?.matches('textarea.vx-editable') && document.activeElement.offsetParent);
    await typeOnKeys(page, 'then divide', 120);
    await page.waitForFunction(() => document.activeElement?.matches('textarea.vx-editable') &&
      document.activeElement.value === 'then divide');
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Backspace');
    await page.waitForFunction(() => document.activeElement?.value === '');

    const summary = page.getByText('1 modified', { exact: true });
    if (!(await summary.count())) await page.getByRole('button', { name: 'Toggle Right Sidebar', exact: true }).click();
    await summary.first().waitFor();
    // The usage the transcript reported, in the currency format.
    const usage = await page.evaluate(() => document.body.innerText);
    // In the currency format of the locale: "$1.25", or "$ 1.25" where none is set.
    assert.match(usage, /Cost\s+\$\s?1\.25\n/, 'the details show no cost');
    assert.match(usage, /Lines\s+\+3 \u22120/, 'the details show no changed lines');
    await checkLayout(page, `details at ${width}×${height}`);
    await bench.shot(page, `details-${width}`);

    // The summary opens the folder's changes file.
    const before = openedFiles().length;
    await summary.first().click();
    await until('the changes never opened', () => openedFiles().length > before);
    const file = openedFiles().at(-1).replace(/^file:\/\//, '');
    assert.equal(path.basename(decodeURIComponent(file)), 'app changes.diff');
    const text = fs.readFileSync(decodeURIComponent(file), 'utf8');
    assert.ok(text.startsWith('#  M calc.py\n\ndiff --git a/calc.py b/calc.py'), text);
    assert.match(text, /\+def mul\(a, b\):/);

    await bench.shot(page, `details-opened-${width}`);
    // Closed, so the next pass opens the thread afresh and its composer takes the keyboard again.
    await page.locator('[role="tab"] [aria-label^="Close "]').first().click();
    await page.getByText('The mul function is in.', { exact: true }).first().waitFor({ state: 'detached' });
    await page.context().close();
  }
  assert.deepEqual(problems, []);
  assert.deepEqual(bench.logged(['front.resync', 'front.message.dropped']), []);
  console.log('"1 modified" opens the changes; the cost shows; screenshots in ' + bench.output);
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  await bench.stop();
}
