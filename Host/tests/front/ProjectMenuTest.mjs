// A project card's menu in headless Chromium at two window sizes: the "Colour" item lines up with
// the items around it, and its submenu opens beside the menu, not over the items below, so
// "Reveal in File Manager" stays the topmost thing where it is drawn; a colour is picked from it.
// Screenshots are kept in VEXO_TEST_OUTPUT, each put through the layout check.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { checkLayout } from '../../../testing/front/layout.mjs';
import { giveUp, Workbench } from '../../../testing/front/workbench.mjs';

const bench = new Workbench();
bench.plugin('libWorkbench.so');
const projects = bench.folder('projects');
fs.mkdirSync(path.join(projects, 'site', '.git'), { recursive: true });
const settings = path.join(bench.home, 'Settings');
fs.mkdirSync(settings, { recursive: true });
fs.writeFileSync(path.join(settings, 'vexo.json'), JSON.stringify({ 'vexo.projects.patterns': projects + '/*' }));


const problems = [];
let page = null;
try {
  await bench.start();
  for (const [width, height] of [[1440, 900], [1100, 700]]) {
    page = await bench.open(problems, { viewport: { width, height } });
    await page.locator('[aria-label="Projects"][role="tab"]').click({ timeout: giveUp });
    const card = page.getByText('site', { exact: true }).first();
    await card.waitFor();
    await card.click({ button: 'right' });
    const menu = page.locator('.vx-context-menu:not([hidden])');
    const colour = menu.locator('summary', { hasText: 'Colour' });
    const reveal = menu.getByText('Reveal in File Manager', { exact: true });
    await colour.waitFor();
    // The item's text starts where its neighbours' do.
    const textLeft = (locator) => locator.evaluate((node) => {
      const walker = document.createTreeWalker(node, NodeFilter.SHOW_TEXT);
      for (let text = walker.nextNode(); text; text = walker.nextNode()) {
        if (!text.data.trim()) continue;
        const range = document.createRange();
        range.selectNodeContents(text);
        return range.getBoundingClientRect().left;
      }
      return null;
    });
    const [colourLeft, revealLeft] = [await textLeft(colour), await textLeft(reveal)];
    assert.ok(Math.abs(colourLeft - revealLeft) <= 1, 'Colour starts at ' + colourLeft + ', its neighbour at ' + revealLeft);

    await colour.click();
    const submenu = menu.locator('details[open] > .vx-menu-items');
    await submenu.getByText('Blue', { exact: true }).waitFor();
    const [items, around] = [await submenu.boundingBox(), await colour.boundingBox()];
    assert.ok(items.x >= around.x + around.width - 1, 'the submenu opens beside the menu');
    const revealBox = await reveal.boundingBox();
    assert.ok(await page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.textContent === 'Reveal in File Manager',
      [revealBox.x + revealBox.width / 2, revealBox.y + revealBox.height / 2]), 'nothing is drawn over the next item');
    const name = 'project-menu-colour-' + width;
    await bench.shot(page, name);
    await checkLayout(page, name);
    await submenu.getByText('Blue', { exact: true }).click();
    await menu.waitFor({ state: 'detached' }).catch(() => {});
    await page.locator('.vx-context-menu:not([hidden])').waitFor({ state: 'hidden' });
    await page.context().close();
    page = null;
  }
  assert.deepEqual(bench.logged(['front.resync', 'front.message.dropped']), []);
  assert.deepEqual(problems, []);
  console.log('the project menu\'s Colour submenu opens beside its item; screenshots in ' + bench.output);
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  await bench.stop();
}
