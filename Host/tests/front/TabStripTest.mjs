// The tab strip at 1440×900 and 1100×700: a stage split in two panes, the left one with six notes
// whose titles are long. Every tab lies inside its strip beside the next with no empty slot between,
// no two titles overlap, each close "×" lies inside its own tab and off the "+" button, and a click
// on "+" opens a tab and closes none. Tabs that do not fit scroll, the selected one in sight. The
// host logs no resync and drops no message. Chromium is Debian's; nothing is downloaded.

import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

import { checkLayout } from '../../../testing/front/layout.mjs';
import { Workbench } from '../../../testing/front/workbench.mjs';

const bench = new Workbench();
bench.plugin('libGreeter.so');
fs.writeFileSync(path.join(bench.home, 'engine.port'), '4321\n');
await bench.start();
const problems = [];
let page = null;

// The file named `name` below `root`.
function findFile(root, name) {
  for (const entry of fs.readdirSync(root, { withFileTypes: true })) {
    const inside = path.join(root, entry.name);
    if (entry.name === name && entry.isFile()) return inside;
    const found = entry.isDirectory() ? findFile(inside, name) : null;
    if (found) return found;
  }
  return null;
}


// A note tab whose first line is its title.
const note = (title) => ({ id: randomUUID(), type: 'greeter.note', title, state: { base64: Buffer.from(title + '\n').toString('base64') } });

// What each pane's strip shows, measured in one step of the page's script.
const strips = () => page.evaluate(() => [...document.querySelectorAll('[aria-label="Tabs"]')].filter((strip) => strip.offsetParent)
  .map((strip) => {
    const box = (node) => {
      const shown = node.getBoundingClientRect();
      return { left: shown.left, right: shown.right, top: shown.top, bottom: shown.bottom };
    };
    // The part of a node a person sees: cut where a box around it inside the strip cuts it.
    const seen = (node) => {
      let part = box(node);
      for (let at = node.parentElement; at && at !== strip; at = at.parentElement) {
        if (getComputedStyle(at).overflow === 'visible') continue;
        const clip = box(at);
        part = { left: Math.max(part.left, clip.left), right: Math.min(part.right, clip.right), top: part.top, bottom: part.bottom };
      }
      return part;
    };
    const tabs = [...strip.querySelectorAll('[role="tab"]')].map((tab) => {
      const close = tab.querySelector('[aria-label^="Close "]');
      const title = [...tab.querySelectorAll('*')].find((node) => node.childElementCount === 0 && node.textContent.trim() !== '' &&
        !node.closest('[aria-label^="Close "]'));
      const whole = box(tab), shown = seen(tab);
      return { name: tab.getAttribute('aria-label'), box: whole, shown, whole: shown.right - shown.left >= whole.right - whole.left - 0.5,
        selected: tab.getAttribute('aria-selected') === 'true', close: close ? seen(close) : null, title: seen(title) };
    });
    const plus = strip.querySelector('[aria-label="New Tab"]');
    return { box: box(strip), tabs, plus: plus ? box(plus) : null };
  }));

const inside = (inner, outer) => inner.left >= outer.left - 0.5 && inner.right <= outer.right + 0.5 &&
  inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5;
const overlap = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 &&
  Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;

function checkStrips(shown, where) {
  assert.equal(shown.length, 2, where + ': both panes show their strip');
  for (const strip of shown) {
    assert.ok(strip.plus, where + ': the strip has its "+"');
    assert.ok(inside(strip.plus, strip.box), where + ': the "+" lies in its strip');
    strip.tabs.forEach((tab, i) => {
      const named = where + ', tab "' + tab.name + '"';
      // Tabs that do not fit scroll: what shows of them lies in the strip, off the "+".
      assert.ok(inside(tab.shown, strip.box), named + ' lies in its strip');
      assert.ok(!overlap(tab.shown, strip.plus), named + ' lies off the "+"');
      assert.ok(!tab.selected || tab.whole, named + ' is selected and shows whole');
      if (tab.whole) {
        assert.ok(tab.close && inside(tab.close, tab.box), named + ': its "×" lies inside it');
        assert.ok(!overlap(tab.close, strip.plus), named + ': its "×" lies off the "+"');
        assert.ok(tab.title.right - tab.title.left > 8, named + ': some of its title shows');
        assert.ok(tab.title.right <= tab.close.left + 0.5, named + ': its title stops before its "×"');
      }
      const next = strip.tabs[i + 1];
      if (!next) return;
      assert.ok(!overlap(tab.title, next.title), named + ': its title and the next one\'s do not overlap');
      assert.ok(next.box.left - tab.box.right < 4, named + ': no empty slot after it (' + (next.box.left - tab.box.right) + ' px)');
    });
    if (strip.tabs.length) assert.ok(strip.tabs[0].box.left - strip.box.left < 12, where + ': the first tab starts the strip');
  }
}

// The strips once the host has laid them out for the page's size (a new size is measured, then
// drawn): checked until they pass, the last fault told when they never do.
async function settled(where) {
  for (const until = Date.now() + 30000; ;) {
    try {
      checkStrips(await strips(), where);
      return;
    } catch (fault) {
      if (Date.now() > until) throw fault;
    }
    await page.waitForTimeout(100);
  }
}

try {
  page = await bench.open(problems, { viewport: { width: 1440, height: 900 } });
  await page.locator('[aria-label="New Tab"]').first().waitFor();

  // Stopped, the saved workspace gains six notes on the left and two on the right; started again,
  // the host shows them.
  const long = ['Release checklist for the spring version', 'Questions for the design review on Monday',
    'Groceries and the things for the weekend', 'Ideas about the onboarding of new people', 'Notes from the call with the data team',
    'Benchmarks to run before the next merge'];
  await bench.restartHost(() => {
    // A run that changed nothing wrote no workspace: one stage is made for it then.
    const file = findFile(bench.home, 'workspace.json') ?? path.join(bench.home, 'workspace.json');
    const stageID = randomUUID();
    const workspace = fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8'))
      : { focusedStage: stageID, stages: [{ id: stageID, panes: [] }] };
    const stage = workspace.stages.find((each) => each.id === workspace.focusedStage);
    const left = long.map(note);
    const right = [note('Short note'), note('Another rather long note title here')];
    stage.panes = [{ id: randomUUID(), split: 'none', tabs: left, selected: left[5].id },
      { id: randomUUID(), split: 'right', tabs: right, selected: right[1].id }];
    stage.focusedPane = stage.panes[0].id;
    fs.writeFileSync(file, JSON.stringify(workspace));
  });
  await page.waitForFunction(() => document.querySelectorAll('[aria-label="Tabs"] [role="tab"]').length === 8);

  for (const [width, height] of [[1440, 900], [1100, 700]]) {
    await page.setViewportSize({ width, height });
    // The pointer over the last tab of the left pane, so its "×" shows.
    const last = page.locator('[aria-label="Tabs"]').first().locator('[role="tab"]').last();
    await last.hover();
    await settled(width + '×' + height);
    await bench.shot(page, 'strip-' + width);
    await checkLayout(page, 'strip-' + width);

    // "+" opens a tab and closes none.
    const before = await page.locator('[aria-label="Tabs"] [role="tab"]').count();
    await page.locator('[aria-label="Tabs"]').first().locator('[aria-label="New Tab"]').click();
    await page.waitForFunction((count) => document.querySelectorAll('[aria-label="Tabs"] [role="tab"]').length === count + 1, before);
    await page.mouse.move(width / 2, height / 2);
    await settled(width + '×' + height + ' after "+"');
    await bench.shot(page, 'strip-plus-' + width);
  }
  // The left sidebar closed widens the strips, and opened again narrows them: the selected tabs
  // stay in sight.
  const stripLeft = async () => (await strips())[0].box.left;
  const opened = await stripLeft();
  await page.keyboard.press('Control+Alt+[');
  for (const until = Date.now() + 30000; await stripLeft() === opened;) {
    assert.ok(Date.now() < until, 'the left sidebar never closed');
    await page.waitForTimeout(100);
  }
  await settled('1100×700 without the left sidebar');
  await page.keyboard.press('Control+Alt+[');
  for (const until = Date.now() + 30000; await stripLeft() !== opened;) {
    assert.ok(Date.now() < until, 'the left sidebar never opened again');
    await page.waitForTimeout(100);
  }
  await settled('1100×700 with the left sidebar again');
  await bench.shot(page, 'strip-sidebar-back-1100');
  assert.deepEqual(bench.logged(['front.resync', 'front.message.dropped']), []);
  assert.deepEqual(problems, []);
  console.log('the tab strips keep every tab, title and button in its place');
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  await bench.stop();
}
