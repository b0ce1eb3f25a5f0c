// The review deck's keys on a project's page, in headless Chromium: the page opens with three cards
// waiting and the lead's composer beside them; J, Shift+J, K and the arrows move through the deck,
// a digit answers the card on top with its option, and none of them types into the lead's draft.
// Once the person clicks the lead's composer the keys are text there, and a click on the deck's
// empty space gives them back. Checked for layout at 1440×900 and 1100×700. Chromium is Debian's;
// nothing is downloaded.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { checkLayout } from '../../../testing/front/layout.mjs';
import { Workbench } from '../../../testing/front/workbench.mjs';

const bench = new Workbench();
for (const library of ['libStrands.so', 'libParley.so', 'libWorkbench.so', 'libCritique.so']) bench.plugin(library);

const projects = bench.folder('projects');
const project = path.join(projects, 'deck-app');
fs.mkdirSync(path.join(project, '.git'), { recursive: true });
fs.mkdirSync(path.join(bench.home, 'Settings'), { recursive: true });
fs.writeFileSync(path.join(bench.home, 'Settings', 'vexo.json'), JSON.stringify({ 'vexo.projects.patterns': projects + '/*' }));

// Three open asks of one thread, each with two options; the first is the newest.
const sinceReference = (milliseconds) => milliseconds / 1000 - Date.UTC(2001, 0, 1) / 1000;
const option = (number, label) => ({ number, label, recommended: false, freeText: false });
const titles = ['Which cache should the sessions use?', 'Ship the new header this week?', 'Keep the old export endpoint?'];
const cards = titles.map((title, i) => ({ id: 'card-' + (i + 1), thread: '7a0c2a9e-1111-4222-8333-944445555666', agent: 'claude',
  folder: project, project, kind: 'ask', shape: 'choice', source: 'tool', title,
  body: { options: [option(1, 'Yes'), option(2, 'No')], allowsOther: false, detail: [], shots: [], findings: [], textIsTerminal: false },
  evidence: { checks: [] }, blocking: false, status: 'open', created: sinceReference(Date.now() - (i + 1) * 60000) }));
fs.mkdirSync(path.join(bench.home, 'Storage'), { recursive: true });
fs.writeFileSync(path.join(bench.home, 'Storage', 'review.json'), JSON.stringify({ cards: { json: cards } }));

// The fake agent takes the answers, through the engine.
const claude = bench.folder('claude');
await bench.start(bench.fakeClaude(claude));
const problems = [];
let page = null;
try {
  page = await bench.open(problems, { viewport: { width: 1440, height: 900 } });
  await page.locator('[aria-label="Projects"]').first().click();
  await page.getByText('deck-app', { exact: true }).first().click();
  // The lead's composer is the page's one text view.
  await page.getByText("Ask the lead what's going on, or what to start", { exact: true }).waitFor();
  const lead = page.locator('textarea.vx-editable:visible');
  assert.equal(await lead.count(), 1);
  const position = (text) => page.getByText(text, { exact: true }).first().waitFor();
  const showing = async (title, of) => {
    await page.getByText(title, { exact: true }).first().waitFor();
    await position(of);
  };
  await showing(titles[0], '1 of 3');
  await checkLayout(page, 'deck-keys');
  await bench.shot(page, 'deck-keys');

  // The deck has the keys: each moves it, and the lead's draft stays empty.
  for (const [key, title, of] of [['j', titles[1], '2 of 3'], ['Shift+J', titles[2], '3 of 3'], ['k', titles[1], '2 of 3'],
    ['ArrowUp', titles[0], '1 of 3'], ['ArrowDown', titles[1], '2 of 3']]) {
    await page.keyboard.press(key);
    await showing(title, of);
  }
  // "2" answers the card on top; the one after it takes its place.
  await page.keyboard.press('2');
  await showing(titles[2], '2 of 2');
  await page.getByText(titles[1], { exact: true }).waitFor({ state: 'detached' });
  assert.equal(await lead.inputValue(), '');

  // Typing in the lead's composer is text there; the deck stays where it is.
  await lead.click();
  await page.keyboard.type('jk1');
  await page.waitForFunction(() => [...document.querySelectorAll('textarea.vx-editable')].some((area) => area.value === 'jk1'));
  await position('2 of 2');
  // A click on the deck's empty space hands the keys back.
  await page.getByText('2 of 2', { exact: true }).first().click();
  await page.waitForFunction(() => !document.activeElement || !document.activeElement.matches('textarea, input'));
  await page.keyboard.press('k');
  await showing(titles[0], '1 of 2');
  assert.equal(await lead.inputValue(), 'jk1');

  // The host draws the page again for the size the browser reports.
  await page.setViewportSize({ width: 1100, height: 700 });
  await page.waitForFunction(() => {
    const root = document.getElementById('vx-page');
    return root.scrollWidth <= root.clientWidth + 1 && root.scrollHeight <= root.clientHeight + 1;
  });
  await checkLayout(page, 'deck-keys-small');
  await bench.shot(page, 'deck-keys-small');
  assert.deepEqual(problems, []);
  console.log('the deck takes J, K, the arrows and the digits on a project page; screenshots in ' + bench.output);
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  await bench.stop();
}
