// A newcomer's first hour in headless Chromium, on the real host with the projects, chat, threads,
// details and Codex plug-ins, the fake agents and a git repository the test makes: each step is
// done as a person would and checked on the page. An existing repository is added from the empty
// Projects page ("Choose Project Folders…" opens the project patterns, whose "Choose…" opens at
// home and whose "Use Folder" fills the pattern); a Claude thread started from the composer and a
// Codex session started by hand (neither agent's home exists when `vexo` starts) appear in the
// thread list and are found by search; each finished turn reaches the inbox under the thread's
// title; a thumbnail of the thread's details, "1 changed", a project doc and a commit open in the
// default application (a recording `xdg-open` stands in for the desktop); the timeline shows the
// project's commits; a missing agent program and a 70 MiB drop each show their failure on the page.
// The fake Claude's invocation log shows the composer's mode and model on the first start.

import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { giveUp, Workbench } from '../../../testing/front/workbench.mjs';

const bench = new Workbench();
for (const plugin of ['libWorkbench.so', 'libParley.so', 'libStrands.so', 'libQuillbridge.so', 'libDossier.so']) bench.plugin(plugin);
const user = bench.folder('user');
const claude = path.join(user, '.claude');
const codex = path.join(user, '.codex');

// An existing repository with one commit, a doc and, later, a change.
const repository = path.join(user, 'code', 'calc');
fs.mkdirSync(repository, { recursive: true });
const git = (...args) => {
  const ran = spawnSync('git', ['-c', 'user.name=Ada', '-c', 'user.email=ada@example.com', '-c', 'init.defaultBranch=main', ...args],
    { cwd: repository, encoding: 'utf8' });
  assert.equal(ran.status, 0, ran.stderr);
  return ran.stdout;
};
git('init', '-q');
fs.writeFileSync(path.join(repository, 'calc.py'), 'def add(a, b):\n    return a + b\n');
fs.mkdirSync(path.join(repository, 'docs'));
fs.writeFileSync(path.join(repository, 'docs', 'usage.md'), '# Using calc\n\nAdd two numbers.\n');
git('add', '.');
git('commit', '-q', '-m', 'Add the calculator');

// The agents are the fake ones, found on PATH; `xdg-open` records what it is asked to open.
const programs = bench.folder('programs');
fs.symlinkSync(path.join(bench.bin, 'fake-claude'), path.join(programs, 'claude'));
fs.symlinkSync(path.join(bench.bin, 'fake-codex'), path.join(programs, 'codex'));
const opened = path.join(bench.root, 'opened.txt');
fs.writeFileSync(path.join(programs, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
// A picture the Claude thread reads, outside the repository so that it changes nothing there.
const picture = path.join(user, 'Pictures', 'sketch.png');
fs.mkdirSync(path.dirname(picture));
fs.writeFileSync(picture, Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64'));
// The port file stands for an engine's (none runs).
fs.writeFileSync(path.join(bench.home, 'engine.port'), '4321\n');

await bench.start({ HOME: user, CLAUDE_CONFIG_DIR: claude, CODEX_HOME: codex, PATH: programs + ':' + process.env.PATH });

const problems = [];
let page = null;
let step = '';
const openedFiles = () => (fs.existsSync(opened) ? fs.readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []);
const until = async (what, condition) => {
  for (let waited = 0; !condition(); waited += 200) {
    assert.ok(waited < giveUp, what);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
};
const palette = async (typed, title) => {
  await page.keyboard.press('Control+Shift+P');
  const field = page.locator('input[placeholder="Type a command"]');
  await field.click();
  await page.keyboard.type(typed);
  await page.waitForFunction((text) => document.querySelector('input[placeholder="Type a command"]')?.value === text, typed);
  await page.getByRole('group', { name: 'Command Palette' }).getByText(title, { exact: true }).first().waitFor();
  await page.keyboard.press('Enter');
};
// The toolbar's search button, so that no text view the focus was left in takes the keys.
const search = async (typed, found) => {
  await page.getByRole('button', { name: 'Search', exact: true }).click();
  const group = page.getByRole('group', { name: 'Search' });
  const field = group.locator('input[placeholder="Search"]');
  await field.waitFor();
  await field.fill(typed);
  await group.getByText(found).first().waitFor();
  await page.keyboard.press('Escape');
  await group.waitFor({ state: 'detached' });
};

const steps = [
  ['the empty Projects page opens the project patterns', async () => {
    await page.locator('[aria-label="Projects"][role="tab"]').click();
    await page.getByText('Choose Project Folders\u2026').click();
    await page.getByRole('group', { name: 'Settings' }).getByText('Project Patterns').first().waitFor();
    await page.locator('input[placeholder="~/code/*"]').waitFor();
  }],
  ['Choose… opens at home and Use Folder fills the pattern', async () => {
    await page.getByRole('group', { name: 'Settings' }).getByText('Choose\u2026', { exact: true }).click();
    await page.getByText('Choose a Folder', { exact: true }).waitFor();
    const chooser = page.getByRole('dialog', { name: 'Choose a Folder', exact: true });
    await chooser.getByText(/^Every folder in the one you choose/).waitFor();
    await page.waitForFunction((home) => document.body.innerText.includes(home), user);
    await chooser.getByText('code', { exact: true }).click();
    await chooser.getByText('calc', { exact: true }).waitFor();
    await chooser.getByRole('button', { name: 'Use Folder' }).click();
    await page.waitForFunction(() => document.querySelector('input[placeholder="~/code/*"]')?.value === '~/code/*');
    await page.getByRole('group', { name: 'Settings' }).getByRole('button', { name: 'Add' }).click();
    await page.getByText('1 project', { exact: true }).waitFor();
    await page.keyboard.press('Escape');
    await page.locator('[aria-label="Projects"][role="tab"]').click();
    await page.getByText('calc', { exact: true }).first().waitFor();
  }],
  ['a Claude thread starts from the composer with its mode and model', async () => {
    await page.getByText('calc', { exact: true }).first().click();
    await palette('new thread', 'New Thread');
    const composer = page.locator('textarea.vx-editable').first();
    await composer.waitFor();
    await composer.click();
    await page.keyboard.type('Please add a mul function to calc.py');
    await page.waitForFunction(() => document.querySelector('textarea.vx-editable')?.value.startsWith('Please add'));
    await page.keyboard.press('Enter');
    const invocations = path.join(claude, 'fake-claude', 'invocations.jsonl');
    await until('the agent never started', () => fs.existsSync(invocations));
    const first = JSON.parse(fs.readFileSync(invocations, 'utf8').split('\n')[0]);
    assert.ok(first.model && first.permissionMode, JSON.stringify(first.arguments));
  }],
  ['a Codex session started by hand joins the thread list', async () => {
    const started = spawn(path.join(programs, 'codex'), ['Add a Codex greeting'], {
      cwd: repository, env: { ...process.env, HOME: user, CODEX_HOME: codex }, stdio: ['pipe', 'ignore', 'ignore'] });
    started.stdin.end();
    await new Promise((resolve) => started.once('exit', resolve));
    await page.locator('[aria-label="All Threads"][role="tab"]').click();
    const threads = page.getByRole('group', { name: 'Threads' });
    await threads.getByText(/Please add a mul function/).first().waitFor({ timeout: giveUp });
    await threads.getByText(/Add a Codex greeting/).first().waitFor({ timeout: giveUp });
  }],
  ['search finds both threads by their titles', async () => {
    await search('mul', /Please add a mul function/);
    await search('Please', /Please add a mul function/);
    await search('greeting', /Add a Codex greeting/);
  }],
  ['every finished turn reaches the inbox under the thread\'s title, and a thumbnail opens', async () => {
    const inbox = async (check) => {
      await page.getByRole('button', { name: 'Inbox', exact: true }).click();
      const group = page.getByRole('group', { name: 'Inbox' });
      await group.waitFor();
      await check(group);
      await page.keyboard.press('Escape');
      await group.waitFor({ state: 'detached' });
    };
    const finished = async (group) => {
      await group.getByText('Please add a mul function to calc.py', { exact: true }).first().waitFor();
      await group.getByText(/^Finished its turn in /).first().waitFor();
      await group.getByRole('button', { name: 'Clear', exact: true }).click();
      await group.getByText('Nothing in the inbox.', { exact: true }).waitFor();
    };
    await inbox(finished);
    await page.locator('[aria-label="All Threads"][role="tab"]').click();
    await page.getByRole('group', { name: 'Threads' }).getByText(/Please add a mul function/).first().click();
    const composer = page.locator('textarea.vx-editable:visible').first();
    await composer.click();
    const typed = 'read: ' + picture;
    await page.keyboard.type(typed);
    await page.waitForFunction((text) => [...document.querySelectorAll('textarea.vx-editable')].some((shown) => shown.value === text), typed);
    await page.keyboard.press('Enter');
    await page.getByText(/^Read \d+ bytes\.$/).first().waitFor();
    await inbox(finished);
    // The details of the thread, in the right sidebar, show the picture it read.
    const cell = page.locator(`[title^="${picture}"]`);
    if (!(await cell.count())) await page.getByRole('button', { name: 'Toggle Right Sidebar', exact: true }).click();
    await cell.first().click();
    await until('the thumbnail never opened', () => openedFiles().some((file) => file.endsWith('sketch.png')));
    await page.getByRole('button', { name: 'Toggle Right Sidebar', exact: true }).click();
    await cell.first().waitFor({ state: 'detached' });
  }],
  ['"1 changed" opens the project\'s changes', async () => {
    fs.appendFileSync(path.join(repository, 'calc.py'), '\ndef mul(a, b):\n    return a * b\n');
    await page.locator('[aria-label="Projects"][role="tab"]').click();
    await page.getByText('calc', { exact: true }).first().click();
    await page.getByText('1 changed', { exact: true }).click();
    await until('the changes never opened', () => openedFiles().some((file) => file.endsWith('calc changes.diff')));
  }],
  ['a project doc opens', async () => {
    await page.getByText('Using calc', { exact: true }).first().click();
    await until('the doc never opened', () => openedFiles().some((file) => file.endsWith('usage.md')));
  }],
  ['the timeline shows the project\'s commit, which opens', async () => {
    await page.locator('[aria-label="Timeline"][role="tab"]').click();
    const timeline = page.getByRole('group', { name: 'Timeline' });
    await timeline.getByText(/Add the calculator/).first().click();
    await until('the commit never opened', () => openedFiles().some((file) => /calc [0-9a-f]{7}\.diff$/.test(file)));
  }],
  ['a missing agent program shows its failure where the message was sent', async () => {
    await page.keyboard.press('Control+Comma');
    const settings = page.getByRole('group', { name: 'Settings' });
    await settings.getByText('General', { exact: true }).click();
    await settings.locator('input[placeholder="claude (found on the search path)"]').fill(path.join(user, 'no-such-claude'));
    await page.keyboard.press('Escape');
    await settings.waitFor({ state: 'detached' });
    // The project's lead, on the project page that is still shown.
    const composer = page.locator('textarea.vx-editable:visible').first();
    await composer.click();
    await page.keyboard.type('What is going on?');
    await page.waitForFunction(() => [...document.querySelectorAll('textarea.vx-editable')].some((shown) => shown.value === 'What is going on?'));
    await page.keyboard.press('Enter');
    await page.getByText(/isn't installed here: .*no-such-claude isn't a program on this computer/).first().waitFor();
  }],
  ['a 70 MiB drop is refused with a message', async () => {
    const composer = page.locator('textarea.vx-editable:visible').first();
    const transfer = await page.evaluateHandle(() => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(70 << 20)], 'disk.iso'));
      return data;
    });
    await composer.dispatchEvent('dragover', { dataTransfer: transfer });
    await composer.dispatchEvent('drop', { dataTransfer: transfer });
    await page.getByRole('group', { name: 'Couldn\'t take disk.iso' }).waitFor();
    await page.getByRole('button', { name: 'OK' }).click();
  }],
];

try {
  page = await bench.open(problems);
  await page.locator('[aria-label="Projects"][role="tab"]').waitFor();
  for (const [name, run] of steps) {
    step = name;
    await run();
    await bench.shot(page, name.replace(/[^A-Za-z0-9]+/g, '-').replace(/^-|-$/g, ''));
  }
  assert.deepEqual(problems, []);
  console.log('the first hour works in the browser; screenshots in ' + bench.output);
} catch (error) {
  await bench.failed(page);
  // What was opened and what the host logged, for the failure's reader.
  if (fs.existsSync(opened)) fs.copyFileSync(opened, path.join(bench.output, 'opened.txt'));
  fs.cpSync(path.join(bench.root, 'state'), path.join(bench.output, 'state'), { recursive: true });
  error.message = 'step "' + step + '": ' + error.message;
  throw error;
} finally {
  await bench.stop();
}
