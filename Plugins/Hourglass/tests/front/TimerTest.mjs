// The timer in headless Chromium through the host's web front, at 1440×900 and 1100×700 with the
// layout check on (the menus open, too): the idle icon starts a five-minute timer from its menu,
// the pill counts down, "Show Timer" opens the timer tab with its dial, a custom timer "Tea" of
// three seconds typed into the dialog and started with Return fires into the island and the tab's
// "Done", "+5 min" turns the island back into the pill, and the tab's Cancel ends it; the running
// tab passes the layout and contrast checks in every style, light and dark. The island
// springs in from its trailing edge (held part way in, it is smaller with its trailing edge in place)
// with its symbol bouncing, and fades out; for a person who prefers reduced motion it only fades in,
// its symbol still. Screenshots are kept in VEXO_TEST_OUTPUT. Chromium is Debian's; nothing is
// downloaded.

import assert from 'node:assert/strict';

import { checkLayout } from '../../../../testing/front/layout.mjs';
import { everyLook, styleLibraries } from '../../../../testing/front/looks.mjs';
import { heldBox, holdEntering, letGo, motions, watchMotion } from '../../../../testing/front/motion.mjs';
import { typeOnKeys } from '../../../../testing/front/typing.mjs';
import { collectErrors, Workbench } from '../../../../testing/front/workbench.mjs';

const bench = new Workbench();
for (const library of ['libHourglass.so', ...styleLibraries]) bench.plugin(library);

const problems = [];
let page = null;
try {
  await bench.start();
  const context = await bench.browser.newContext({ viewport: { width: 1440, height: 900 } });
  page = await context.newPage();
  page.setDefaultTimeout(90000);
  collectErrors(page, problems);
  await page.goto(bench.address);

  const command = async (title) => {
    await page.keyboard.press('Control+Shift+P');
    await page.locator('input[placeholder="Type a command"]').waitFor();
    await page.keyboard.type(title);
    await page.getByRole('group', { name: 'Command Palette' }).getByText(title, { exact: true }).waitFor();
    await page.keyboard.press('Enter');
  };
  const look = async (name) => {
    await bench.shot(page, name);
    await checkLayout(page, name);
  };

  // A menu opened from the toolbar stays inside the window.
  const inWindow = (name, box, width) => {
    if (box.left < 0 || box.right > width) throw new Error(`${name}: the menu spans ${box.left}–${box.right} of ${width} px`);
  };
  const openMenu = async (summary, name) => {
    await summary.click();
    const items = page.locator('details.vx-menu[open] > .vx-menu-items');
    await items.waitFor();
    await look(name);
    const box = await items.boundingBox();
    inWindow(name, { left: box.x, right: box.x + box.width }, page.viewportSize().width);
  };
  // The running pill is drawn anew each second; its menu stays open through that, inside the window.
  const measurePillMenu = async (name) => {
    const pill = page.locator('summary[aria-label^="Timer"]');
    const shown = await pill.innerText();
    await pill.click();
    const items = page.locator('details.vx-menu[open] > .vx-menu-items');
    await items.waitFor();
    await page.waitForFunction((before) => {
      const now = document.querySelector('summary[aria-label^="Timer"]');
      return now && now.innerText !== before;
    }, shown);
    if (!(await items.isVisible())) throw new Error(`${name}: the menu closed when the pill was drawn again`);
    await look(name);
    const box = await items.boundingBox();
    inWindow(name, { left: box.x, right: box.x + box.width }, page.viewportSize().width);
    await page.keyboard.press('Escape');
    await page.locator('details.vx-menu[open]').waitFor({ state: 'detached' });
  };

  // The idle icon's menu starts a preset: the pill with its ring and time.
  const idle = page.locator('summary[aria-label="Start a Timer"]');
  await idle.waitFor();
  await look('idle');
  await openMenu(idle, 'idle-menu');
  await page.getByRole('menuitem', { name: '5 Minutes', exact: true }).click();
  await page.getByText(/^4:5\d$|^5:00$/).first().waitFor();
  await look('pill');
  await measurePillMenu('pill-menu');

  // The timer tab shows the dial with the time left and "Running", and its badge.
  await command('Show Timer');
  await page.getByText('Running', { exact: true }).waitFor();
  await page.getByRole('button', { name: 'Pause', exact: true }).waitFor();
  await look('tab-running');
  await everyLook(bench, page, 'tab-running');

  // A custom timer of three seconds labelled Tea, typed into the dialog (its first field has the
  // keyboard) and started with Return, fires: the island and the tab's "Done".
  await watchMotion(page);
  await holdEntering(page, 'Done', 60);
  await command('Start Timer\u2026');
  const alert = page.getByRole('group', { name: 'Start Timer' });
  const minutes = alert.locator('input[placeholder="Minutes"]');
  await page.waitForFunction(() => document.activeElement && document.activeElement.placeholder === 'Minutes');
  await typeOnKeys(page, '0,05', 120);
  await page.keyboard.press('Tab');
  await page.waitForFunction(() => document.activeElement && document.activeElement.placeholder === 'Label (optional)');
  await typeOnKeys(page, 'Tea', 120);
  await page.keyboard.press('Enter');
  await minutes.waitFor({ state: 'detached' });
  await page.getByText('Tea \u00b7 Done').first().waitFor();
  // Patches that fail to apply are counted from here: the island's comings and goings cause none.
  // (Opening the timer's dialog from the palette draws the page whole once, which is not this
  // test's concern.)
  const resyncs = () => bench.logged(['front.resync']).length;
  const resyncsAtFiring = resyncs();
  // Held 60 ms into its entrance the island is still small, grown from its trailing edge.
  const island = page.getByRole('group', { name: 'Timer done' });
  const entering = await heldBox(page);
  await bench.shot(page, 'island-entering');
  await letGo(page);
  await page.waitForFunction(() => !document.querySelector('.vx-entering'));
  const settled = await island.boundingBox();
  assert.ok(entering.width < settled.width * 0.8, `the island was ${entering.width} of ${settled.width} px wide as it came`);
  assert.ok(Math.abs(entering.right - (settled.x + settled.width)) < 2, 'the island grows from its trailing edge');
  const came = (await motions(page)).find((noted) => noted.phase === 'enter' && noted.label === 'Timer done');
  assert.ok(came, 'the island came in animated');
  assert.deepEqual(came.names, ['vx-enter']);
  assert.equal(came.from, 'scale(0.4)');
  assert.equal(came.origin.split(' ')[0], settled.width + 'px');
  assert.match(came.easing, /^linear\(0,/);
  assert.deepEqual(came.bounces, ['vx-bounce']);
  assert.ok((await motions(page)).some((noted) => noted.phase === 'leave' && noted.names.includes('vx-leave')), 'the pill faded out');
  await page.getByRole('button', { name: 'Dismiss' }).waitFor();
  // The pill has gone: the island is alone in the toolbar.
  await page.locator('summary[aria-label^="Timer"]').waitFor({ state: 'detached' });
  await look('tab-fired');
  // Drawn anew by a reload, the island's symbol keeps still: it bounced when the timer fired.
  await page.reload();
  await island.waitFor();
  await watchMotion(page);
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.vx-bounce')]
    .map((symbol) => symbol.getAnimations().length)), [0], 'the bounce played again on a reload');

  await page.setViewportSize({ width: 1100, height: 700 });
  await look('tab-fired-1100');
  await page.getByRole('button', { name: '+5 min' }).first().click();
  await page.getByText('Tea', { exact: true }).first().waitFor();
  await page.getByText(/^4:5\d$|^5:00$/).first().waitFor();
  await page.getByRole('button', { name: 'Dismiss' }).waitFor({ state: 'detached' });
  const went = (await motions(page)).find((noted) => noted.phase === 'leave' && noted.label === 'Timer done');
  assert.ok(went, 'the island went out animated');
  assert.deepEqual([went.names, went.to], [['vx-leave'], 'none']);
  await look('tab-running-1100');
  await everyLook(bench, page, 'tab-running');
  await measurePillMenu('pill-menu-1100');
  await page.getByRole('button', { name: 'Cancel', exact: true }).click();
  await openMenu(idle, 'idle-menu-1100');
  await page.keyboard.press('Escape');
  assert.equal(resyncs(), resyncsAtFiring);

  // With reduced motion preferred the browser tells the host, and the island comes at once: it
  // neither scales nor fades, and its symbol keeps still.
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.emulateMedia({ reducedMotion: 'reduce' });
  const motionsBefore = (await motions(page)).length;
  await command('Start Timer\u2026');
  await page.waitForFunction(() => document.activeElement && document.activeElement.placeholder === 'Minutes');
  await typeOnKeys(page, '0,02', 120);
  await page.keyboard.press('Enter');
  await page.getByText('Done', { exact: true }).first().waitFor();
  const resyncsAtFadedFiring = resyncs();
  await bench.shot(page, 'island-reduced');
  const moved = (await motions(page)).slice(motionsBefore).filter((noted) => noted.label === 'Timer done');
  assert.deepEqual(moved, [], 'the island moved with reduced motion preferred');
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.vx-bounce')]
    .map((symbol) => symbol.getAnimations().length)), [], 'the symbol bounced with reduced motion preferred');
  await page.getByRole('button', { name: 'Dismiss' }).click();
  await idle.waitFor();
  assert.equal(resyncs(), resyncsAtFadedFiring);
  assert.deepEqual(bench.logged(['front.message.dropped']), []);
  if (problems.length) throw new Error('the page failed: ' + problems.join('\n'));
  console.log('the timer starts from the toolbar, shows in its tab, fires into the island and runs again');
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  await bench.stop();
}
