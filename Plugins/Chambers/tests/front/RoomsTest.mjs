// Rooms in headless Chromium, through the host's web front: the host signs in to the fake Forgely
// (a program of its own, which also holds a second person in the project's room, with three
// notes); the project page's Room card shows who is there, and the right sidebar's Room section
// its notes summary and button uncut at 1440×900 and 1100×700; its "Open Room" opens the room's
// tab with the people and the note cards; the invite popover shows the room's address. As in a
// native window, a drag across the room's labels selects nothing, while the address, cut in its
// middle, can be selected and copies whole, at 1440×900 and 1100×700.
// Screenshots are kept, in a dark theme, for a person to judge.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { startForgely } from '../../../../testing/front/forgely.mjs';
import { checkLayout } from '../../../../testing/front/layout.mjs';
import { giveUp, Workbench } from '../../../../testing/front/workbench.mjs';

// What the page's copy puts on the clipboard: what its copy handler set, else the selection.
async function copied(page) {
  await page.evaluate(() => {
    window.copiedText = null;
    addEventListener('copy', (event) => {
      window.copiedText = event.defaultPrevented ? event.clipboardData.getData('text/plain') : String(getSelection());
    }, { once: true });
  });
  await page.keyboard.press('Control+C');
  await page.waitForFunction(() => window.copiedText !== null);
  return page.evaluate(() => window.copiedText);
}

// Drags the pointer from the start of one text's box to the end of another's.
async function drag(page, from, to) {
  const start = await from.boundingBox(), end = await to.boundingBox();
  await page.mouse.move(start.x + 2, start.y + start.height / 2);
  await page.mouse.down();
  await page.mouse.move((start.x + end.x + end.width) / 2, end.y + end.height / 2, { steps: 5 });
  await page.mouse.move(end.x + end.width - 2, end.y + end.height / 2, { steps: 5 });
  await page.mouse.up();
}

// In the open room tab: a drag across its labels selects nothing; in the invite popover the
// address, cut in its middle, is selected by a drag across it and copied whole.
async function checkSelection(page, size) {
  await page.evaluate(() => getSelection().removeAllRanges());
  await drag(page, page.getByText('HERE NOW \u00b7 2', { exact: true }), page.getByText('Review the schema', { exact: true }));
  assert.equal(await page.evaluate(() => String(getSelection())), '', `a drag across the room's labels at ${size} selects nothing`);

  await page.getByRole('button', { name: 'Invite', exact: true }).first().click();
  const address = page.locator('.vx-popover .vx-cut-middle');
  await address.waitFor();
  const whole = await address.locator('.vx-whole').textContent();
  assert.match(whole, /^http:\/\/127\.0\.0\.1:\d+\/.*grace\/vexo-rooms/);
  assert.equal(await address.locator('.vx-halves').evaluate((node) => getComputedStyle(node).visibility), 'visible',
    `the address is cut in its middle at ${size}`);
  await drag(page, address, address);
  const shown = await page.evaluate(() => String(getSelection()));
  assert.ok(shown.length > 10 && !/Invite|Copy/.test(shown), `the address is selected at ${size}: ${JSON.stringify(shown)}`);
  await bench.shot(page, `room-address-selected-${size.split('×')[0]}`);
  assert.equal(await copied(page), whole, `the copy of the cut address at ${size} is the whole address`);
  await page.keyboard.press('Escape');
  await page.getByText('Invite to app', { exact: true }).waitFor({ state: 'detached' });
}

const bench = new Workbench();
for (const plugin of ['libWorkbench.so', 'libChambers.so']) bench.plugin(plugin);
const token = 'fgt_rooms_s3cret';
const user = bench.folder('user');

// The project: a repository named app under the projects pattern.
const app = path.join(user, 'code', 'app');
fs.mkdirSync(app, { recursive: true });
assert.equal(spawnSync('git', ['init', '-q'], { cwd: app }).status, 0);

const forgely = await startForgely(bench, 'grace');
const { origin, control } = forgely;

const settings = path.join(bench.home, 'Settings');
fs.mkdirSync(settings, { recursive: true });
fs.writeFileSync(path.join(settings, 'vexo.json'),
  JSON.stringify({ 'vexo.forgely.api': origin, 'vexo.projects.patterns': path.join(user, 'code', '*') }));
const environment = { VEXO_HOME: bench.home, XDG_DATA_HOME: bench.folder('data'), XDG_STATE_HOME: bench.folder('state'),
  XDG_RUNTIME_DIR: bench.folder('run'), HOME: user, ASAN_OPTIONS: 'detect_leaks=0' };

let page = null;
try {
  await control('POST', 'tokens', { token });
  const signIn = spawnSync(path.join(bench.bin, 'vexo'), ['--plugins', bench.plugins, 'sign-in'],
    { input: token + '\n', encoding: 'utf8', timeout: giveUp, env: { ...process.env, ...environment } });
  assert.equal(signIn.status, 0, signIn.stderr);
  // Ada is in the app room already, from another computer, with three notes.
  await control('POST', 'room-guest', {
    project: 'grace/vexo-rooms', title: 'VEXO \u00b7 app', login: 'ada', client: 'VEXO on Laptop', working: 'Review the schema',
    notes: [{ text: 'Ship on Friday', color: 'blue' }, { text: 'Ask about the schema', color: 'green' },
      { text: 'Plan the release\nthen rest', color: 'violet' }],
  });

  await bench.start({ HOME: user });
  const problems = [];
  page = await bench.open(problems, { viewport: { width: 1440, height: 900 }, colorScheme: 'dark' });

  // The project page's Room card.
  await page.locator('[aria-label="Projects"][role="tab"]').click();
  await page.getByText('app', { exact: true }).first().click();
  await page.getByText('You and 1 other', { exact: true }).waitFor();
  await page.getByText('3 notes \u00b7 Ship on Friday', { exact: true }).waitFor();
  await bench.shot(page, 'project-room-card');

  // The right sidebar's Room section beside the project page: its notes summary shows whole, or
  // cut at its last line with an ellipsis, and no box around it cuts it or the button beside it.
  const summary = '3 notes \u00b7 Ship on Friday';
  const opened = (await page.getByText(summary, { exact: true }).count()) < 2;
  if (opened) await page.locator('[aria-label="Toggle Right Sidebar"]').first().click();
  await page.waitForFunction((text) => [...document.querySelectorAll('.vx-text')].filter((node) => node.textContent === text).length === 2, summary);
  for (const [width, height] of [[1440, 900], [1100, 700]]) {
    await page.setViewportSize({ width, height });
    await page.getByText(summary, { exact: true }).last().waitFor();
    const cut = await page.evaluate((text) => [...document.querySelectorAll('.vx-text')].filter((node) => node.textContent === text)
      .concat([...document.querySelectorAll('button')].filter((node) => node.textContent === 'Open Room')).flatMap((node) => {
      const faults = [];
      const box = node.getBoundingClientRect();
      const style = getComputedStyle(node);
      const clamped = style.webkitLineClamp !== 'none' || style.textOverflow === 'ellipsis';
      if ((node.scrollHeight > node.clientHeight + 1 || node.scrollWidth > node.clientWidth + 1) && !clamped)
        faults.push(node.textContent + ' is cut with no ellipsis: ' + node.clientWidth + '×' + node.clientHeight + ' of ' + node.scrollWidth + '×' + node.scrollHeight);
      if (box.right > innerWidth + 1) faults.push(`${node.textContent} runs past the window to ${Math.round(box.right)}`);
      for (let up = node.parentElement; up && up !== document.body; up = up.parentElement) {
        const around = getComputedStyle(up);
        if (around.overflowX === 'visible' && around.overflowY === 'visible') continue;
        if (/auto|scroll/.test(around.overflowY)) break;
        const edge = up.getBoundingClientRect();
        if (box.bottom > edge.bottom + 1 || box.right > edge.right + 1 || box.top < edge.top - 1 || box.left < edge.left - 1) {
          faults.push(`${node.textContent} at ${Math.round(box.left)},${Math.round(box.top)} ${Math.round(box.width)}×${Math.round(box.height)} cut by a box at ` +
            `${Math.round(edge.left)},${Math.round(edge.top)} ${Math.round(edge.width)}×${Math.round(edge.height)}`);
          break;
        }
      }
      return faults;
    }), summary);
    assert.deepEqual(cut, [], `the notes summary at ${width}×${height}`);
    await checkLayout(page, `the project page with the Room section at ${width}×${height}`);
    await bench.shot(page, `sidebar-room-${width}`);
  }
  await page.setViewportSize({ width: 1440, height: 900 });
  if (opened) {
    await page.locator('[aria-label="Toggle Right Sidebar"]').first().click();
    await page.waitForFunction((text) => [...document.querySelectorAll('.vx-text')].filter((node) => node.textContent === text).length === 1, summary);
  }

  // The room tab: the people and the three cards.
  await page.getByRole('button', { name: 'Open Room', exact: true }).first().click();
  await page.getByText('HERE NOW \u00b7 2', { exact: true }).waitFor();
  await page.getByText('VEXO on Laptop', { exact: true }).waitFor();
  await page.getByText('Review the schema', { exact: true }).waitFor();
  await page.waitForFunction(() => [...document.querySelectorAll('textarea')].filter((area) =>
    ['Ship on Friday', 'Ask about the schema', 'Plan the release\nthen rest'].includes(area.value)).length === 3);
  await bench.shot(page, 'room-tab');
  await checkSelection(page, '1440×900');

  await page.getByRole('button', { name: 'Invite', exact: true }).first().click();
  await page.getByText('Invite to app', { exact: true }).waitFor();
  await page.getByText(/^Anyone with access to grace\/vexo-rooms can join here/).waitFor();
  await page.getByRole('button', { name: 'Copy', exact: true }).waitFor();
  await bench.shot(page, 'room-invite');
  // Everything the popover shows lies inside its box: the address is cut to fit beside Copy.
  const outside = await page.evaluate(() => {
    const popover = document.querySelector('.vx-popover').getBoundingClientRect();
    return [...document.querySelectorAll('.vx-popover .vx-text, .vx-popover button')].filter((node) => {
      const box = node.getBoundingClientRect();
      return box.left < popover.left - 0.5 || box.right > popover.right + 0.5;
    }).map((node) => node.textContent);
  });
  assert.deepEqual(outside, []);
  await checkLayout(page, 'the invite popover');
  await page.keyboard.press('Escape');
  await page.getByText('Invite to app', { exact: true }).waitFor({ state: 'detached' });

  // At 1100×700 the room opened from the project page takes the stage's one pane (no empty pane
  // beside it).
  await page.getByRole('button', { name: /^Close Room/ }).first().click();
  await page.getByText('HERE NOW \u00b7 2', { exact: true }).waitFor({ state: 'detached' });
  await page.setViewportSize({ width: 1100, height: 700 });
  await page.locator('[aria-label="Projects"][role="tab"]').click();
  await page.getByText('app', { exact: true }).first().click();
  await page.getByRole('button', { name: 'Open Room', exact: true }).first().click();
  await page.getByText('HERE NOW \u00b7 2', { exact: true }).waitFor();
  assert.equal(await page.locator('[aria-label="Pane"]').count(), 1, 'one pane, holding the room');
  await checkSelection(page, '1100×700');
  await checkLayout(page, 'the room tab at 1100×700');
  await bench.shot(page, 'room-tab-1100');
  // A narrow window leaves the room a pane too narrow for both columns: the people go above.
  await page.setViewportSize({ width: 820, height: 700 });
  await page.waitForFunction(() => {
    const find = (text) => [...document.querySelectorAll('.vx-text')].find((node) => node.textContent === text);
    const people = find('HERE NOW \u00b7 2'), notes = find('SHARED NOTES');
    return people && notes && people.getBoundingClientRect().bottom <= notes.getBoundingClientRect().top;
  });
  await checkLayout(page, 'the room tab in a narrow pane');
  const boardWidth = await page.evaluate(() => {
    const area = [...document.querySelectorAll('textarea')].find((node) => node.value === 'Ship on Friday');
    return area.getBoundingClientRect().width;
  });
  assert.ok(boardWidth >= 150, 'a note card keeps a card\'s width: ' + boardWidth);
  await bench.shot(page, 'room-tab-narrow');
  assert.deepEqual(problems, []);
  console.log('the room card, the room tab with its people and notes, and the invite popover show in the browser');
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  await bench.stop();
  await forgely.stop();
}
