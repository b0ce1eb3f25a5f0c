// The wash and the styles in headless Chromium, through the host's web front: a project tinted
// blue is in focus; the workbench is shown in Dense (its translucent stage lets the wash through),
// in Modern (no backdrop) and in the default style, in light and dark, the menu bar's titles
// readable on the bar in each, as is every other text; and the wash's three settings panes. Checked at
// 1440×900 and 1100×700 with the layout check; screenshots are kept in VEXO_TEST_OUTPUT. Chromium
// is Debian's; nothing is downloaded.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { checkLayout } from '../../../../testing/front/layout.mjs';
import { checkContrast, chooseStyle, closeSettings, openSettings, styleLibraries, textContrasts } from '../../../../testing/front/looks.mjs';
import { Workbench, giveUp } from '../../../../testing/front/workbench.mjs';

const bench = new Workbench();
for (const library of ['libLacquer.so', 'libWorkbench.so', ...styleLibraries]) bench.plugin(library);

// The style setting, and in the application's storage a focused project tinted blue.
const project = path.join(bench.folder('user'), 'code', 'sky');
fs.mkdirSync(project, { recursive: true });
fs.mkdirSync(path.join(bench.home, 'Settings'), { recursive: true });
fs.mkdirSync(path.join(bench.home, 'Storage'), { recursive: true });
fs.writeFileSync(path.join(bench.home, 'Settings', 'vexo.json'),
  JSON.stringify({ 'vexo.style': 'snugfit.dense', 'vexo.projects.patterns': path.join(bench.folder('user'), 'code', '*') }));
fs.writeFileSync(path.join(bench.home, 'Storage', 'vexo.json'),
  JSON.stringify({ projects: { json: { focused: project, shown: {}, tints: { [project.toLowerCase()]: 'blue' } } } }));

const sizes = [[1440, 900], [1100, 700]];

// The menu bar's titles read well in the style and scheme shown (their lowest contrast against what
// is drawn under them, the wash passed over), and so does every other text.
async function checkMenus(page, name) {
  const titles = await textContrasts(page, { within: '[aria-label="Menus"] summary.vx-menu-title', overPictures: true });
  const contrast = titles.length > 0 ? Math.min(...titles.map((title) => title.ratio)) : 0;
  assert.ok(contrast >= 4.5, `the menu titles of ${name} have a contrast of ${contrast.toFixed(2)}`);
  await checkContrast(page, name);
}

let page = null;
try {
  await bench.start({ HOME: bench.folder('user') });
  const context = await bench.browser.newContext({ viewport: { width: 1440, height: 900 } });
  page = await context.newPage();
  page.setDefaultTimeout(giveUp);
  await page.goto(bench.address);
  // The workbench is up (and takes keys) once its empty stage shows.
  await page.getByText('No tabs are open', { exact: true }).waitFor();
  const wash = page.locator('img[data-wash]');

  for (const scheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme: scheme });
    await chooseStyle(page, 'Dense');
    for (const [width, height] of sizes) {
      await page.setViewportSize({ width, height });
      await wash.waitFor({ state: 'attached' });
      // The picture, loaded and stretched over the whole window.
      await page.waitForFunction(([w, h]) => {
        const img = document.querySelector('img[data-wash]');
        if (!img || !img.complete || img.naturalWidth === 0) return false;
        const box = img.getBoundingClientRect();
        return box.width >= w - 1 && box.height >= h - 1;
      }, [width, height]);
      await checkLayout(page, `dense ${scheme} ${width}`);
      await checkMenus(page, `dense ${scheme} ${width}`);
      await bench.shot(page, `dense-${scheme}-${width}`);
    }
    await chooseStyle(page, 'Modern');
    for (const [width, height] of sizes) {
      await page.setViewportSize({ width, height });
      await wash.waitFor({ state: 'detached' });
      await checkLayout(page, `modern ${scheme} ${width}`);
      await checkMenus(page, `modern ${scheme} ${width}`);
      await bench.shot(page, `modern-${scheme}-${width}`);
    }
    await chooseStyle(page, 'Default');
    for (const [width, height] of sizes) {
      await page.setViewportSize({ width, height });
      await checkLayout(page, `default ${scheme} ${width}`);
      await checkMenus(page, `default ${scheme} ${width}`);
      await bench.shot(page, `default-${scheme}-${width}`);
    }
  }

  // The three panes, in Dense and light.
  await page.emulateMedia({ colorScheme: 'light' });
  await chooseStyle(page, 'Dense');
  for (const [width, height] of sizes) {
    await page.setViewportSize({ width, height });
    const settings = await openSettings(page);
    for (const [pane, shows] of [['Window', 'Softness'], ['Pattern', 'Spacing'], ['Cards', 'Restore Defaults']]) {
      await settings.getByText(pane, { exact: true }).click();
      await settings.getByText(shows, { exact: true }).waitFor();
      await checkLayout(page, `${pane} pane ${width}`);
      await bench.shot(page, `pane-${pane.toLowerCase()}-${width}`);
    }
    await closeSettings(page, settings);
  }
  // Each time the settings open, a slider maps the pointer on the track as the page drew it: a
  // click at 90 % of Strength (0 to 20 %) sets 18.0 %, and a drag moves the value as far as the knob.
  const strengthShown = (settings, text) => settings.getByText(text, { exact: true }).waitFor();
  for (const [width, height] of sizes) {
    await page.setViewportSize({ width, height });
    for (let opening = 1; opening <= 2; ++opening) {
      const settings = await openSettings(page);
      await settings.getByText('Window', { exact: true }).click();
      await settings.getByText('Strength', { exact: true }).waitFor();
      const track = await settings.getByRole('slider').first().boundingBox();
      const y = track.y + track.height / 2, travel = track.width - 18;
      await page.mouse.click(track.x + 9 + 0.9 * travel, y);
      await strengthShown(settings, '18.0%');
      const knob = track.x + 9 + 0.9 * travel;
      await page.mouse.move(knob, y);
      await page.mouse.down();
      for (let step = 1; step <= 11; ++step) await page.mouse.move(knob - 10 * step, y);
      await page.mouse.up();
      const expected = (20 * (0.9 - 110 / travel)).toFixed(1) + '%';
      await strengthShown(settings, expected);
      await bench.shot(page, `strength-${width}-opening-${opening}`);
      await closeSettings(page, settings);
    }
  }
  assert.deepEqual(bench.logged(['front.resync', 'front.message.dropped']), []);
  console.log('the wash shows under Dense, not under Modern, and its panes lay out; its sliders follow the pointer');
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  await bench.stop();
}
