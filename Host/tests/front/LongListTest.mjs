// A list of 1,000,000 rows kept at its end, in headless Chromium: the program ListApp serves it
// (VEXO_LIST_APP) and builds only the rows in sight, in the page as in the view; scrolling to the
// top and back draws only what is shown there; a row appended shows at the end, the rows drawn
// still under a hundred. Each step is put through the layout check and its screenshot
// kept in VEXO_TEST_OUTPUT.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';

import { checkLayout } from '../../../testing/front/layout.mjs';
import { collectErrors, giveUp, launchChromium } from '../../../testing/front/workbench.mjs';

const output = process.env.VEXO_TEST_OUTPUT;
fs.mkdirSync(output, { recursive: true });
const rows = 1000000;
const app = spawn(process.env.VEXO_LIST_APP, [String(rows)], {
  stdio: ['pipe', 'pipe', 'inherit'], env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=0' } });
const exited = new Promise((resolve) => app.once('exit', resolve));
const lines = readline.createInterface({ input: app.stdout });
const waiting = [];
lines.on('line', (line) => { if (waiting.length) waiting.shift()(line); });
const next = () => new Promise((resolve) => waiting.push(resolve));
// The rows the program built since last asked: their count and their runs of neighbouring rows.
const built = async () => {
  const answer = next();
  app.stdin.write('built\n');
  const [, count, ...runs] = (await answer).split(' ');
  return { count: Number(count), runs: runs.map((run) => run.split('-').map(Number)) };
};
// Whether every row built lies near the top or near the end. A drawing at the end that comes
// after the rows were last counted may still add rows there; none may lie in between.
const onlyAtTheEnds = (made) => made.runs.every(([first, last]) => last < 100 || first >= rows - 100);
const builtNear = (made, top) => made.runs.some(([first, last]) => (top ? first < 100 : last >= rows - 100));

const address = await next();
const browser = await launchChromium();
let page = null;
try {
  page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  page.setDefaultTimeout(giveUp);
  const problems = [];
  collectErrors(page, problems);
  // What the page shows: the rows drawn, the numbers of those in sight, and where the list is.
  const shown = () => page.evaluate(() => {
    const view = document.querySelector('.vx-scroll');
    const box = view.getBoundingClientRect();
    const cells = [...view.querySelectorAll('.vx-cell')];
    const numbers = (list) => list.map((cell) => Number(cell.textContent.replace('Row ', '')));
    const inSight = cells.filter((cell) => {
      const at = cell.getBoundingClientRect();
      return at.bottom > box.top && at.top < box.bottom;
    });
    return { drawn: numbers(cells), inSight: numbers(inSight), top: view.scrollTop,
             atEnd: view.scrollTop + view.clientHeight >= view.scrollHeight - 1 };
  });
  const waitForRow = (row) => page.waitForFunction((text) => {
    const view = document.querySelector('.vx-scroll');
    const box = view && view.getBoundingClientRect();
    return view && [...view.querySelectorAll('.vx-cell')].some((cell) => {
      const at = cell.getBoundingClientRect();
      return cell.textContent === text && at.top >= box.top - 1 && at.bottom <= box.bottom + 1;
    });
  }, 'Row ' + row);
  const look = async (name) => {
    await page.screenshot({ path: path.join(output, name + '.png') });
    await checkLayout(page, name);
  };
  const scrollTo = (where) => page.evaluate((end) => {
    const view = document.querySelector('.vx-scroll');
    view.scrollTop = end ? view.scrollHeight : 0;
  }, where === 'end');

  // Opened at its end: the last row in sight, under a hundred rows built and drawn.
  await page.goto(address);
  await waitForRow(rows - 1);
  let now = await shown();
  assert.ok(now.atEnd, 'the list opened away from its end');
  assert.ok(now.drawn.length > 0 && now.drawn.length < 100, now.drawn.length + ' rows drawn');
  assert.ok(now.inSight.includes(rows - 1) && Math.min(...now.drawn) >= rows - 100, JSON.stringify(now.inSight));
  let made = await built();
  assert.ok(made.count < 100 && made.runs.every(([first]) => first >= rows - 100), JSON.stringify(made));
  await look('long-list-end');

  // To the top and back: what is drawn follows, and nothing in between gets built.
  await scrollTo('top');
  await waitForRow(0);
  now = await shown();
  assert.ok(now.drawn.length < 100 && Math.max(...now.drawn) < 100, JSON.stringify(now.drawn));
  made = await built();
  assert.ok(made.count < 200 && onlyAtTheEnds(made) && builtNear(made, true), JSON.stringify(made));
  await look('long-list-top');

  await scrollTo('end');
  await waitForRow(rows - 1);
  now = await shown();
  assert.ok(now.atEnd && now.drawn.length < 100 && Math.min(...now.drawn) >= rows - 100, JSON.stringify(now.drawn));
  made = await built();
  assert.ok(made.count < 200 && onlyAtTheEnds(made) && builtNear(made, false), JSON.stringify(made));

  // A row appended shows at the end.
  const appended = next();
  app.stdin.write('append\n');
  await appended;
  await waitForRow(rows);
  now = await shown();
  assert.ok(now.atEnd && now.drawn.length < 100, JSON.stringify(now));
  await look('long-list-appended');
  assert.deepEqual(problems, []);
} catch (error) {
  if (page) await page.screenshot({ path: path.join(output, 'failed.png') }).catch(() => {});
  throw error;
} finally {
  await browser.close();
  app.stdin.end();
  await exited;
}
