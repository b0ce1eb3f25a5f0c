// Two workbenches in one room, each in its own headless Chromium: Grace's and Ada's hosts sign in to
// the fake Forgely (a program of its own) and open the room of their project "app" (then "web",
// at the second window size). Each presses "New Note" and types at a person's pace without
// clicking into the note: the new note takes the keyboard, every key lands in it, and the other
// person's note is left as it was, on both workbenches. Neither host logs a page that fell behind
// or a message it dropped. Screenshots are kept for a person to judge.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { startForgely } from '../../../../testing/front/forgely.mjs';
import { checkLayout } from '../../../../testing/front/layout.mjs';
import { giveUp, Workbench } from '../../../../testing/front/workbench.mjs';

// A person's pace: 100 to 150 ms from one key to the next.
const pace = () => 100 + Math.floor(Math.random() * 51);

// A workbench of its own for `login`, signed in with `token`, with the projects app and web.
function workbenchOf(login, token) {
  const bench = new Workbench();
  for (const plugin of ['libWorkbench.so', 'libChambers.so']) bench.plugin(plugin);
  const user = bench.folder('user');
  for (const name of ['app', 'web']) {
    const project = path.join(user, 'code', name);
    fs.mkdirSync(project, { recursive: true });
    assert.equal(spawnSync('git', ['init', '-q'], { cwd: project }).status, 0);
  }
  return { bench, login, token, user };
}

function configure(person, origin) {
  const { bench, user } = person;
  const settings = path.join(bench.home, 'Settings');
  fs.mkdirSync(settings, { recursive: true });
  fs.writeFileSync(path.join(settings, 'vexo.json'),
    JSON.stringify({ 'vexo.forgely.api': origin, 'vexo.projects.patterns': path.join(user, 'code', '*') }));
  // Both meet in Grace's room project.
  fs.writeFileSync(path.join(settings, 'rooms.json'), JSON.stringify({ project: 'grace/vexo-rooms' }));
  const environment = { VEXO_HOME: bench.home, XDG_DATA_HOME: bench.folder('data'), XDG_STATE_HOME: bench.folder('state'),
    XDG_RUNTIME_DIR: bench.folder('run'), HOME: user, ASAN_OPTIONS: 'detect_leaks=0' };
  const signIn = spawnSync(path.join(bench.bin, 'vexo'), ['--plugins', bench.plugins, 'sign-in'],
    { input: person.token + '\n', encoding: 'utf8', timeout: giveUp, env: { ...process.env, ...environment } });
  assert.equal(signIn.status, 0, signIn.stderr);
}

// The lines of the host's log whose event is one of `events`.
function logged(bench, events) {
  const folder = path.join(bench.root, 'state', 'VEXO');
  const lines = [];
  for (const name of fs.existsSync(folder) ? fs.readdirSync(folder) : []) {
    if (!/\.(jsonl|log)$/.test(name)) continue;
    for (const line of fs.readFileSync(path.join(folder, name), 'utf8').split('\n'))
      if (events.some((event) => line.includes('"' + event + '"'))) lines.push(line);
  }
  return lines;
}

// The texts of the room's note cards, in board order.
function notesOf(page) {
  return page.evaluate(() => [...document.querySelectorAll('textarea.vx-lines')].filter((area) => area.offsetParent)
    .map((area) => area.value));
}

async function waitForNotes(page, want) {
  await page.waitForFunction((texts) => {
    const shown = [...document.querySelectorAll('textarea.vx-lines')].filter((area) => area.offsetParent)
      .map((area) => area.value);
    return JSON.stringify(shown) === JSON.stringify(texts);
  }, want).catch(async (error) => {
    error.message = 'the notes are ' + JSON.stringify(await notesOf(page)) + ', not ' + JSON.stringify(want) + ': ' + error.message;
    throw error;
  });
}

// The text shown on the page (a tab in the back keeps its own, hidden).
function shown(page, text) {
  return page.getByText(text, { exact: true }).locator('visible=true');
}

// Opens the room of `project` from its project page, and waits until `people` are there.
async function openRoom(page, project, people) {
  await page.locator('[aria-label="Projects"][role="tab"]').click();
  await page.getByText(project, { exact: true }).first().click();
  await page.getByRole('button', { name: 'Open Room', exact: true }).first().click();
  await shown(page, 'HERE NOW \u00b7 ' + people).waitFor();
  await page.waitForFunction(() => {
    const button = [...document.querySelectorAll('button')].find((each) => each.textContent.trim() === 'New Note' && each.offsetParent);
    return button && !button.disabled;
  });
}

// Presses New Note and types `text` at a person's pace, without clicking into the new note.
async function newNote(page, text) {
  await page.getByRole('button', { name: 'New Note', exact: true }).locator('visible=true').click();
  for (const character of text) {
    await page.keyboard.type(character);
    await new Promise((resolve) => setTimeout(resolve, pace()));
  }
}

const grace = workbenchOf('grace', 'fgt_grace_s3cret');
const ada = workbenchOf('ada', 'fgt_ada_s3cret');
const forgely = await startForgely(grace.bench, 'grace');
const problems = [];
const pages = [];
try {
  await forgely.control('POST', 'tokens', { token: grace.token });
  await forgely.control('POST', 'tokens', { token: ada.token, login: 'ada' });
  configure(grace, forgely.origin);
  configure(ada, forgely.origin);
  await grace.bench.start({ HOME: grace.user });
  await ada.bench.start({ HOME: ada.user });

  const first = 'Ship the Q4 report on Friday';
  const second = 'Ask Grace about the schema';
  for (const [project, viewport] of [['app', { width: 1440, height: 900 }], ['web', { width: 1100, height: 700 }]]) {
    const mine = await grace.bench.open(problems, { viewport });
    const theirs = await ada.bench.open(problems, { viewport });
    pages.push(mine, theirs);
    const size = viewport.width + 'x' + viewport.height;
    // One after the other, so that the room is made once.
    await openRoom(mine, project, 1);
    await openRoom(theirs, project, 2);
    await shown(mine, 'HERE NOW \u00b7 2').waitFor();

    // Grace's note on an empty board.
    await newNote(mine, first);
    await waitForNotes(mine, [first]);
    await waitForNotes(theirs, [first]);

    // Ada's note beside it: hers takes the keyboard, Grace's is left alone.
    await newNote(theirs, second);
    await waitForNotes(theirs, [first, second]);
    await waitForNotes(mine, [first, second]);
    assert.equal(await theirs.evaluate(() => document.activeElement.value), second, 'the new note has the keyboard');
    // Grace sees Ada at the note she writes.
    await shown(mine, 'editing note 2').waitFor();
    assert.equal(await shown(mine, 'editing note 1').count(), 0);
    await grace.bench.shot(mine, 'shared-notes-grace-' + size);
    await ada.bench.shot(theirs, 'shared-notes-ada-' + size);
    if (viewport.width === 1440) await checkLayout(theirs, 'the room with two notes at ' + size);
    // The room's tab closes, so the next room has the window to itself.
    for (const page of [mine, theirs]) {
      await page.keyboard.press('Control+Alt+W');
      await page.waitForFunction((title) => ![...document.querySelectorAll('.vx-text')].some((text) => text.textContent === title),
        'Room \u00b7 ' + project);
    }
  }

  for (const person of [grace, ada])
    assert.deepEqual(logged(person.bench, ['front.resync', 'front.message.dropped']), [], person.login + '\'s host');
  assert.deepEqual(problems, []);
  console.log('two workbenches each wrote a note of their own in the shared room, at both window sizes');
} catch (error) {
  for (const [index, page] of pages.entries()) await (index % 2 ? ada : grace).bench.failed(page);
  throw error;
} finally {
  await grace.bench.stop();
  await ada.bench.stop();
  await forgely.stop();
}
