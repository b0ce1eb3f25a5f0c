// A person's walk through the workbench in headless Chromium, typing at 120 ms a key and clicking into
// nothing the page should have given the keyboard, once at 1440×900 in the dark scheme and once at
// 1100×700 in the light one. A terminal tab opened with its key takes the typing; a program left
// waiting in it runs on through a restart of the host, and the page that stayed open finds the tab
// again with its scrollback, the program still waiting for its answer. A long thread opened from the
// list is scrolled back to its first reply, whose "…" menu opens beside it, inside the window. A
// second browser window that prefers the other scheme is drawn in it, and the first is drawn in its
// own again once the second has gone. The host logs no resync and drops no message over the walk. Chromium is Debian's; nothing is downloaded.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { writeClaudeThread } from '../../../testing/front/claude.mjs';
import { checkLayout } from '../../../testing/front/layout.mjs';
import { typeOnKeys } from '../../../testing/front/typing.mjs';
import { collectErrors, Workbench } from '../../../testing/front/workbench.mjs';

const pace = 120;
const bench = new Workbench();
for (const library of ['libStrands.so', 'libParley.so', 'libWorkbench.so']) bench.plugin(library);

// One project with a thread of twenty-four turns, each reply a paragraph: more than a window shows.
const project = path.join(bench.folder('projects'), 'harbour');
fs.mkdirSync(path.join(project, '.git'), { recursive: true });
fs.mkdirSync(path.join(bench.home, 'Settings'), { recursive: true });
fs.writeFileSync(path.join(bench.home, 'Settings', 'vexo.json'),
  JSON.stringify({ 'vexo.projects.patterns': path.dirname(project) + '/*' }));
const claude = bench.folder('claude');
const title = 'Chart the harbour';
const records = [];
for (let turn = 1; turn <= 24; ++turn) {
  records.push({ type: 'user', promptSource: 'typed', message: { role: 'user', content: turn === 1 ? title : 'And then step ' + turn + '?' } });
  const reply = 'Reply ' + turn + ': ' + 'the soundings along the quay are written down, one buoy after another. '.repeat(6);
  records.push({ type: 'assistant', message: { role: 'assistant', content: [{ type: 'text', text: reply }] } });
}
writeClaudeThread(claude, project, '5c0ffee0-1111-4222-8333-944445555601', records);

await bench.start(bench.fakeClaude(claude));
const problems = [];
let page = null;

// Waits until the host draws the page's texts light on dark (`dark`) or dark on light.
const drawnIn = (shown, dark) => shown.waitForFunction((wanted) => {
  const text = [...document.querySelectorAll('.vx-text')].find((each) => each.offsetParent && each.textContent.trim());
  const channels = text ? getComputedStyle(text).color.match(/[\d.]+/g).map(Number) : null;
  return channels && (channels[0] + channels[1] + channels[2] > 3 * 128) === wanted;
}, dark);
const terminalShows = (pattern) => page.waitForFunction((source) => [...document.querySelectorAll('.vx-terminal')]
  .some((shown) => shown.offsetParent && new RegExp(source, 'm').test(shown.textContent)), pattern.source);
const keyboardInTerminal = () => page.evaluate(() => !!document.activeElement?.closest('.vx-terminal'));

try {
  for (const [width, height, scheme] of [[1440, 900, 'dark'], [1100, 700, 'light']]) {
    const where = `${width}×${height}, ${scheme}`;
    const shot = (name) => bench.shot(page, `walk-${name}-${width}`);
    page = await bench.open(problems, { viewport: { width, height }, colorScheme: scheme });
    await page.locator('[aria-label="Projects"][role="tab"]').waitFor();
    await drawnIn(page, scheme === 'dark');

    // A terminal tab opened with its key takes the typing; a program in it waits for an answer.
    await page.keyboard.press('Control+Alt+T');
    await page.waitForFunction(() => document.activeElement?.closest('.vx-terminal'));
    await typeOnKeys(page, `echo walked-${width}`, pace);
    await page.keyboard.press('Enter');
    await terminalShows(new RegExp(`^walked-${width}`));
    await typeOnKeys(page, 'read -p "harbour? " answer; echo "got $answer"', pace);
    await page.keyboard.press('Enter');
    await terminalShows(/^harbour\?/);
    await checkLayout(page, `${where}: terminal`);
    await shot('terminal');

    // The host restarts under the open page: the page finds it again by itself and shows the tab
    // with what it printed, its program still waiting.
    // Drawn anew by the host it finds again (a try before it listens fails, and the page tries again).
    const reconnected = new Promise((drawn) => page.on('websocket', (socket) => socket.on('framereceived', (frame) => {
      if (String(frame.payload).startsWith('{"t":"page"')) drawn();
    })));
    await bench.restartHost();
    await reconnected;
    await terminalShows(new RegExp(`^walked-${width}`));
    await terminalShows(/^harbour\?/);
    if (!(await keyboardInTerminal())) await page.locator('.vx-terminal').first().click();
    await typeOnKeys(page, 'yes', pace);
    await page.keyboard.press('Enter');
    await terminalShows(/^got yes/);
    await shot('terminal-after-restart');

    // The long thread, opened from the list and scrolled back to its first reply: its "…" menu opens
    // beside that reply, inside the window, with its items.
    await page.locator('[aria-label="All Threads"][role="tab"]').click();
    await page.locator('[aria-label="Threads"]').getByText(title, { exact: true }).first().click();
    const last = page.getByText(/^Reply 24:/).first();
    await last.waitFor();
    const first = page.getByText(/^Reply 1:/).first();
    await first.scrollIntoViewIfNeeded();
    await first.hover();
    const reply = await first.boundingBox();
    const more = page.locator('summary[aria-label="More"]').filter({ visible: true });
    const nearest = await more.evaluateAll((summaries, top) => {
      const distances = summaries.map((summary) => Math.abs(summary.getBoundingClientRect().top - top));
      return distances.indexOf(Math.min(...distances));
    }, reply.y + reply.height);
    await more.nth(nearest).click();
    const items = page.locator('details.vx-menu[open] > .vx-menu-items');
    await items.waitFor();
    const menu = await items.boundingBox();
    assert.ok(menu.y >= 0 && menu.y + menu.height <= height && menu.x >= 0 && menu.x + menu.width <= width,
      `${where}: the menu lies inside the window: ${JSON.stringify(menu)}`);
    assert.ok(Math.abs(menu.y - (reply.y + reply.height)) < 200 || Math.abs(menu.y + menu.height - reply.y - reply.height) < 200,
      `${where}: the menu opens beside its reply: ${JSON.stringify({ menu, reply })}`);
    await items.getByRole('menuitem', { name: 'Copy', exact: true }).waitFor();
    await shot('message-menu');
    await page.keyboard.press('Escape');
    await page.locator('details.vx-menu[open]').waitFor({ state: 'detached' });

    // A second browser window on the workbench that prefers the other scheme: the window is drawn in
    // the scheme of the page that spoke last, and in the first page's again once the second has gone.
    const other = await bench.browser.newContext({ viewport: { width, height }, colorScheme: scheme === 'dark' ? 'light' : 'dark' });
    const second = await other.newPage();
    collectErrors(second, problems);
    await second.goto(bench.address);
    await second.getByText(/^Reply 24:/).first().waitFor();
    await drawnIn(second, scheme !== 'dark');
    await bench.shot(second, 'walk-second-window-' + width);
    await other.close();
    await drawnIn(page, scheme === 'dark');
    await checkLayout(page, `${where}: thread`);

    // The next size is walked in a browser window of its own.
    await page.context().close();
  }
  assert.deepEqual(problems, []);
  console.log('a person walks through terminals, a restart, a long thread and two windows without a patch lost');
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  await bench.stop();
}
