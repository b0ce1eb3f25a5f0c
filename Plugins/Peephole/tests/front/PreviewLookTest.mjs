// How preview tabs look in headless Chromium, through the real host, at 1440×900 and 1100×700: a
// picture at its own size in the page's pixels (shrunk only to fit), the pages of a PDF apart with a
// visible gap between them, the reload button drawn at the top right while the pointer is anywhere
// over the preview and hidden once it leaves, and an empty tab asking for its file in a sheet and
// then offering its button in the middle. The pictures are kept in VEXO_TEST_OUTPUT.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { checkLayout } from '../../../../testing/front/layout.mjs';
import { pdf } from '../../../../testing/front/pdf.mjs';
import { png } from '../../../../testing/front/png.mjs';
import { Workbench } from '../../../../testing/front/workbench.mjs';

// A PDF of short white pages, each with a dark band across its top.
function pages(count) {
  return pdf(Array.from({ length: count }, () => ({ box: [612, 200], content: '0.1 0.1 0.1 rg 40 150 532 30 re f' })));
}

const bench = new Workbench();
bench.plugin('libPeephole.so');
// The port file stands for an engine's (none runs).
fs.writeFileSync(path.join(bench.home, 'engine.port'), '4321\n');
const docs = bench.folder('docs');
fs.writeFileSync(path.join(docs, 'shot.png'), png(800, 500, (x, y) => [(x * 255 / 800) | 0, 90, (y * 255 / 500) | 0]));
fs.writeFileSync(path.join(docs, 'pages.pdf'), pages(2));
fs.writeFileSync(path.join(docs, 'notes.md'), '# Notes\n\nThe reload button waits in the corner.\n');
const uuid = (n) => `00000000-0000-4000-8000-00000000000${n}`;
const opened = [['shot.png', 'shot.png'], ['pages.pdf', 'pages.pdf'], ['notes.md', 'notes.md'], ['Preview', null]];
const tabs = opened.map(([title, file], index) => ({
  id: uuid(index + 1), type: 'preview.preview', title,
  ...(file ? { state: { json: { url: 'file://' + path.join(docs, file) } } } : {}),
}));
fs.writeFileSync(path.join(bench.home, 'workspace.json'), JSON.stringify({
  focusedStage: uuid(8), stages: [{ id: uuid(8), focusedPane: uuid(9), panes: [{ id: uuid(9), split: 'none', tabs }] }],
}));
await bench.start();

const sizes = [[1440, 900], [1100, 700]];
const problems = [];
let page = null;
// The pixels of a part of the page as the person sees them: rows of [r, g, b].
const pixels = async (clip) => {
  const shot = await page.screenshot({ clip });
  return page.evaluate((data) => new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => {
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const bytes = context.getImageData(0, 0, image.width, image.height).data;
      const rows = [];
      for (let y = 0; y < image.height; ++y) {
        const row = [];
        for (let x = 0; x < image.width; ++x) row.push([...bytes.slice((y * image.width + x) * 4, (y * image.width + x) * 4 + 3)]);
        rows.push(row);
      }
      resolve(rows);
    };
    image.onerror = () => reject(new Error('the screenshot did not decode'));
    image.src = 'data:image/png;base64,' + data;
  }), shot.toString('base64'));
};
try {
  page = await bench.open(problems, { viewport: { width: 1440, height: 900 } });
  const tab = (title) => page.locator('[role="tab"]', { hasText: title }).first();

  // The picture at its own 800×500 in the page's pixels at both sizes: both views hold it whole.
  await tab('shot.png').click();
  for (const [width, height] of sizes) {
    await page.setViewportSize({ width, height });
    await page.waitForFunction(() => {
      const zoom = [...document.querySelectorAll('.vx-zoom')].find((shown) => shown.offsetParent);
      const picture = zoom && zoom.querySelector('img.vx-native');
      if (!picture || !picture.complete) return false;
      const box = picture.getBoundingClientRect();
      return box.width > 0 && box.height > 0;
    });
    const shown = async () => page.evaluate(() => {
      const zoom = [...document.querySelectorAll('.vx-zoom')].find((view) => view.offsetParent);
      const box = zoom.querySelector('img.vx-native').getBoundingClientRect(), view = zoom.getBoundingClientRect();
      return { width: box.width, height: box.height, view: { width: view.width, height: view.height } };
    });
    let size = await shown();
    // Until the host has laid the tab out for this size.
    for (const until = Date.now() + 20000; (Math.abs(size.width - 800) >= 1 || Math.abs(size.height - 500) >= 1) && Date.now() < until;) {
      await new Promise((resume) => setTimeout(resume, 50));
      size = await shown();
    }
    assert.ok(size.view.width >= 800 && size.view.height >= 500, `the view at ${width} holds the picture: ${JSON.stringify(size)}`);
    assert.ok(Math.abs(size.width - 800) < 1 && Math.abs(size.height - 500) < 1,
      `the 800×500 picture at ${width}×${height} shows at ${size.width}×${size.height}`);
    await bench.shot(page, `picture-${width}`);
    await checkLayout(page, `picture-${width}`);
  }

  // The two pages of the PDF apart: the gap between them is not the white of the pages.
  await tab('pages.pdf').click();
  for (const [width, height] of sizes) {
    await page.setViewportSize({ width, height });
    const pagesDrawn = () => page.waitForFunction((width) => {
      const zoom = [...document.querySelectorAll('.vx-zoom')].find((shown) => shown.offsetParent);
      const pages = zoom ? [...zoom.querySelectorAll('img')] : [];
      if (pages.length !== 2 || !pages.every((shown) => shown.complete && shown.naturalWidth > 0)) return false;
      const view = zoom.getBoundingClientRect();
      // Laid out for this size: the pages as wide as the view less their margins.
      return Math.abs(pages[0].getBoundingClientRect().width + 16 - view.width) < 2 && view.right <= width;
    }, width);
    await pagesDrawn();
    const [first, second] = await page.evaluate(() => {
      const zoom = [...document.querySelectorAll('.vx-zoom')].find((shown) => shown.offsetParent);
      return [...zoom.querySelectorAll('img')].map((shown) => {
        const box = shown.getBoundingClientRect();
        return { left: box.left, right: box.right, top: box.top, bottom: box.bottom };
      });
    });
    assert.ok(second.top - first.bottom >= 6, `the pages at ${width} stand apart: ${JSON.stringify([first, second])}`);
    const x = Math.round((first.left + first.right) / 2);
    const top = Math.round(first.bottom) - 12;
    const strip = await pixels({ x, y: top, width: 1, height: Math.round(second.top) - top + 2 });
    const brightness = (row) => row[0][0] + row[0][1] + row[0][2];
    const pageWhite = brightness(strip[0]);
    const gapRows = strip.slice(12, 12 + Math.max(1, Math.round(second.top - first.bottom) - 1));
    const darkest = Math.min(...gapRows.map(brightness));
    assert.ok(pageWhite > 700, `the page at ${width} is white above its bottom edge: ${pageWhite}`);
    assert.ok(pageWhite - darkest > 40,
      `the gap between the pages at ${width} shows: the page ${pageWhite}, the gap's darkest ${darkest} (${JSON.stringify(gapRows.map(brightness))})`);
    await bench.shot(page, `pdf-${width}`);
    await checkLayout(page, `pdf-${width}`);
  }

  // The reload button of the Markdown page: drawn while the pointer is over the page, hidden when
  // it is over the sidebar, 26×22 at the top right.
  await tab('notes.md').click();
  await page.locator('[role="tab"][aria-selected="true"]', { hasText: 'notes.md' }).waitFor();
  const reload = page.locator('.vx-pinned').filter({ has: page.getByRole('button', { name: 'Reload Preview' }) });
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
  for (const [width, height] of sizes) {
    await page.setViewportSize({ width, height });
    await reload.waitFor();
    const measure = () => reload.evaluate((surface) => {
      const box = surface.getBoundingClientRect(), view = surface.parentElement.getBoundingClientRect();
      return { width: box.width, height: box.height, top: box.top - view.top, right: view.right - box.right,
        middle: { x: (view.left + view.right) / 2, y: (view.top + view.bottom) / 2 } };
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
    await page.mouse.move(150, height / 2);
    await opacity(0);
    await bench.shot(page, `reload-away-${width}`);
    await checkLayout(page, `reload-away-${width}`);
    // Over the middle of the page, far from the button.
    await page.mouse.move(placed.middle.x, placed.middle.y, { steps: 4 });
    await opacity(1);
    await bench.shot(page, `reload-over-page-${width}`);
    await page.mouse.move(150, height / 2, { steps: 4 });
    await opacity(0);
  }
  await page.setViewportSize({ width: 1440, height: 900 });

  // The empty tab asks for its file in a sheet over the window; cancelled, it offers the button.
  await tab('Preview').click();
  const sheet = page.getByRole('dialog', { name: 'Open', exact: true });
  const asking = sheet.getByText('Choose a web page, Markdown, an image or a PDF.', { exact: true });
  await asking.waitFor();
  for (const [width, height] of sizes) {
    await page.setViewportSize({ width, height });
    await bench.shot(page, `chooser-${width}`);
    await checkLayout(page, `chooser-${width}`);
  }
  await sheet.getByRole('button', { name: 'Cancel', exact: true }).click();
  await asking.waitFor({ state: 'detached' });
  // The button in the middle of the preview.
  const choose = page.getByRole('button', { name: 'Choose File\u2026' });
  await choose.waitFor();
  for (const [width, height] of sizes) {
    await page.setViewportSize({ width, height });
    const centred = () => choose.evaluate((button) => {
      const view = button.closest('.vx-views').getBoundingClientRect(), box = button.getBoundingClientRect();
      return Math.abs((box.left + box.right) - (view.left + view.right)) < 4 && Math.abs((box.top + box.bottom) - (view.top + view.bottom)) < 4;
    });
    for (const until = Date.now() + 20000; !(await centred()) && Date.now() < until;) await new Promise((resume) => setTimeout(resume, 50));
    assert.ok(await centred(), `the chooser's button stands in the middle of the preview at ${width}`);
    await bench.shot(page, `choose-button-${width}`);
    await checkLayout(page, `choose-button-${width}`);
  }

  assert.deepEqual(problems, []);
  assert.deepEqual(bench.logged(['front.resync', 'front.message.dropped']), []);
  console.log('a picture shows at its own size, PDF pages stand apart, the reload button shows over the preview');
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  await bench.stop();
}
