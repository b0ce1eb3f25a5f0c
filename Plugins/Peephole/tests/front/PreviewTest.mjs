// Preview tabs in headless Chromium, through the real host: a Markdown file with a table, code and
// a picture beside it, a picture and a two-page PDF, each in a preview tab of the workspace the host
// starts with. Each is pictured light and dark and put through the layout check at
// 1440×900 and 1100×700 (the Markdown also in every style, with the contrast check), the pictures kept in VEXO_TEST_OUTPUT.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { checkLayout } from '../../../../testing/front/layout.mjs';
import { everyLook, styleLibraries } from '../../../../testing/front/looks.mjs';
import { pdf } from '../../../../testing/front/pdf.mjs';
import { png } from '../../../../testing/front/png.mjs';
import { Workbench } from '../../../../testing/front/workbench.mjs';

// A PDF of Letter pages, each with a title line in Helvetica and a coloured band.
function pages(titles) {
  return pdf(titles.map((title) => ({ box: [612, 792], resources: '<< /Font << /F1 3 0 R >> >>',
    content: `0.2 0.4 0.8 rg 72 660 468 40 re f BT /F1 28 Tf 72 600 Td (${title}) Tj ET` })),
  ['<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>']);
}

const bench = new Workbench();
for (const library of ['libPeephole.so', ...styleLibraries]) bench.plugin(library);
// The port file stands for an engine's (none runs).
fs.writeFileSync(path.join(bench.home, 'engine.port'), '4321\n');
const docs = bench.folder('docs');
fs.writeFileSync(path.join(docs, 'chart.png'), png(360, 160, (x, y) => (y < 80 ? [230, 120, 40] : [40, 120, 230])));
fs.writeFileSync(path.join(docs, 'README.md'), [
  '# Release notes', '', 'The **preview** shows this file as it changes. See [the site](https://example.com).', '',
  '| Part | State |', '| --- | --- |', '| Viewer | done |', '| Watcher | done |', '',
  '```', 'make test', '```', '', '![A chart](chart.png)', '', '- first', '- second', '',
].join('\n'));
fs.writeFileSync(path.join(docs, 'photo.png'), png(700, 440, (x, y) => [(x * 255 / 700) | 0, (y * 255 / 440) | 0, 160]));
fs.writeFileSync(path.join(docs, 'paper.pdf'), pages(['First page of the paper', 'Second page']));
// The three preview tabs in one pane, as the host keeps them in its workspace file.
const uuid = (n) => `00000000-0000-4000-8000-00000000000${n}`;
const tabs = ['README.md', 'photo.png', 'paper.pdf'].map((name, index) => ({
  id: uuid(index + 1), type: 'preview.preview', title: name, state: { json: { url: 'file://' + path.join(docs, name) } },
}));
fs.writeFileSync(path.join(bench.home, 'workspace.json'), JSON.stringify({
  focusedStage: uuid(8), stages: [{ id: uuid(8), focusedPane: uuid(9), panes: [{ id: uuid(9), split: 'none', tabs }] }],
}));
await bench.start();

const problems = [];
let page = null;
// The host lays a tab out again for the size and scheme the page reports: `settled` waits for that
// answer.
const shot = async (name, settled = async () => {}) => {
  for (const scheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme: scheme });
    for (const [width, height] of [[1440, 900], [1100, 700]]) {
      await page.setViewportSize({ width, height });
      await settled(scheme);
      await bench.shot(page, `${name}-${scheme}-${width}`);
      await checkLayout(page, `${name}-${scheme}-${width}`);
    }
  }
  await page.emulateMedia({ colorScheme: 'light' });
  await page.setViewportSize({ width: 1440, height: 900 });
};
try {
  page = await bench.open(problems, { viewport: { width: 1440, height: 900 } });

  const tab = (title) => page.locator('[role="tab"]', { hasText: title }).first();
  await tab('photo.png').click();
  // The picture at its place in the zoomed layer, shrunk to fit.
  await page.locator('.vx-zoomed img.vx-native:visible').waitFor();
  // Whole and centred in the view at each size: smaller than both, it is never cut.
  const pictureCentred = () => page.waitForFunction(() => {
    const zoom = [...document.querySelectorAll('.vx-zoom')].find((shown) => shown.offsetParent);
    const picture = zoom ? zoom.querySelector('img.vx-native') : null;
    if (!picture) return false;
    const view = zoom.getBoundingClientRect(), shown = picture.getBoundingClientRect();
    return Math.abs(shown.left - view.left - (view.right - shown.right)) < 2 &&
      Math.abs(shown.top - view.top - (view.bottom - shown.bottom)) < 2 && shown.left >= view.left && shown.top >= view.top;
  });
  await pictureCentred();
  await shot('picture', pictureCentred);

  // The reload button floats 26×22 at the preview's top right corner, 8 in from the top and 10
  // from the right, opaque under the pointer.
  for (const [width, height] of [[1440, 900], [1100, 700]]) {
    await page.setViewportSize({ width, height });
    const reload = page.locator('.vx-pinned:visible').filter({ has: page.getByRole('button', { name: 'Reload Preview' }) });
    await reload.waitFor();
    // Measured once the page has laid the tab out at this size.
    const measure = () => reload.evaluate((surface) => {
      const box = surface.getBoundingClientRect(), view = surface.parentElement.getBoundingClientRect();
      return { width: box.width, height: box.height, top: box.top - view.top, right: view.right - box.right,
        x: box.left + box.width / 2, y: box.top + box.height / 2 };
    });
    const wantedPlace = { width: 26, height: 22, top: 8, right: 10 };
    const fits = (at) => Object.entries(wantedPlace).every(([key, wanted]) => Math.abs(at[key] - wanted) < 1);
    let placed = await measure();
    for (const until = Date.now() + 20000; !fits(placed) && Date.now() < until;) {
      await new Promise((resume) => setTimeout(resume, 50));
      placed = await measure();
    }
    for (const [key, wanted] of Object.entries(wantedPlace))
      assert.ok(Math.abs(placed[key] - wanted) < 1, `the reload button's ${key} at ${width}: ${JSON.stringify(placed)}`);
    const opacity = (wanted) => reload.evaluate((surface, wanted) => new Promise((resolve, reject) => {
      const until = Date.now() + 20000;
      const look = () => {
        let shown = 1;
        for (let node = surface.querySelector('[aria-label="Reload Preview"]'); node && node !== surface; node = node.parentElement)
          shown *= Number(getComputedStyle(node).opacity);
        if (Math.abs(shown - wanted) < 0.01) resolve();
        else if (Date.now() > until) reject(new Error(`the reload button's opacity is ${shown}, not ${wanted}`));
        else requestAnimationFrame(look);
      };
      look();
    }), wanted);
    await page.mouse.move(placed.x, placed.y);
    await opacity(1);
    await bench.shot(page, `reload-hovered-${width}`);
    await page.mouse.move(placed.x - 200, placed.y + 200);
  }
  await page.setViewportSize({ width: 1440, height: 900 });

  await tab('paper.pdf').click();
  // Both pages drawn, as wide as the view less their margins.
  const pagesFit = () => page.waitForFunction(() => {
    const zoom = [...document.querySelectorAll('.vx-zoom')].find((shown) => shown.offsetParent);
    const pages = zoom ? [...zoom.querySelectorAll('img')] : [];
    return pages.length === 2 && Math.abs(pages[0].getBoundingClientRect().width + 16 - zoom.getBoundingClientRect().width) < 2;
  });
  await pagesFit();
  await shot('pdf', pagesFit);

  await tab('README.md').click();
  await page.locator('[role="tab"][aria-selected="true"]', { hasText: 'README.md' }).waitFor();
  // The page drawn for the stream's size and in the scheme asked for: a frame drawn for the size
  // before would show scaled into the new one, and one drawn before the scheme changed in the old
  // colours.
  const pageDrawn = (scheme) => page.waitForFunction((dark) => {
    const canvas = [...document.querySelectorAll('canvas.vx-frame')].find((shown) => shown.offsetParent);
    if (!canvas || !Number(canvas.dataset.frames || 0)) return false;
    const box = canvas.getBoundingClientRect();
    if (canvas.width !== Math.round(box.width) || canvas.height !== Math.round(box.height)) return false;
    const [red, green, blue] = canvas.getContext('2d').getImageData(2, 2, 1, 1).data;
    return dark ? red + green + blue < 150 : red + green + blue > 600;
  }, scheme === 'dark');
  await pageDrawn('light');
  await shot('markdown', pageDrawn);
  // The Markdown tab in every style, light and dark.
  for (const [width, height] of [[1440, 900], [1100, 700]]) {
    await page.setViewportSize({ width, height });
    await everyLook(bench, page, 'markdown', { settled: pageDrawn });
  }
  assert.deepEqual(problems, []);
  assert.deepEqual(bench.logged(['front.resync', 'front.message.dropped']), []);
  console.log('Markdown, a picture and a PDF show in preview tabs, light and dark, at both sizes, with a floating reload button');
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  await bench.stop();
}
