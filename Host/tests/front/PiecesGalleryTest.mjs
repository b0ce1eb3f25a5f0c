// The shared view pieces in headless Chromium, on the gallery plug-in's "View Pieces" page through
// the real host: dragging the slider tells the host when editing begins and when it ends; the
// alert's fields take what is typed (the first has the focus) and the host reads the texts back;
// Control with the wheel zooms the magnifying scroll view about the pointer, drawn at its scale; a
// page laid over the window's content covers it until its button takes it away; the list selects
// with Up and Down across its sections and the Delete key (Backspace) removes the selected row; a
// button gives a field the focus. The page is then put through the layout check at 1440×900 in the
// light and in the dark, its pictures kept in VEXO_TEST_OUTPUT.

import assert from 'node:assert/strict';
import path from 'node:path';

import { checkLayout } from '../../../testing/front/layout.mjs';
import { Workbench } from '../../../testing/front/workbench.mjs';

const bench = new Workbench();
bench.plugin(path.join(bench.testPlugins, 'libTextGalleryTestPlugin.so'));
await bench.start();

const problems = [];
let page = null;
try {
  for (const scheme of ['light', 'dark']) {
    page = await bench.open(problems, { viewport: { width: 1440, height: 900 }, colorScheme: scheme });
    await page.locator('[aria-label="View Pieces"][role="tab"]').click();
    const line = (start) => page.locator(`[aria-label^="${start}"]`);
    const said = async (start) => (await line(start).getAttribute('aria-label')) || '';
    const waitFor = (start, want) => page.waitForFunction(([start, want]) => {
      const node = document.querySelector(`[aria-label^="${start}"]`);
      return node && node.getAttribute('aria-label') === want;
    }, [start, want]);
    await line('Slider began').waitFor();

    if (scheme === 'light') {
      // The slider: the knob taken, moved and let go, at a person's pace.
      const slider = page.locator('[role="slider"]').first();
      const box = await slider.boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width * 0.6, box.y + box.height / 2, { steps: 5 });
      await page.waitForFunction(() => {
        const node = document.querySelector('[aria-label^="Slider began"]');
        return node && node.getAttribute('aria-label').startsWith('Slider began 1, ended 0 at 1.');
      });
      await page.mouse.move(box.x + box.width * 0.75, box.y + box.height / 2, { steps: 5 });
      await page.mouse.up();
      await page.waitForFunction(() => {
        const node = document.querySelector('[aria-label^="Slider began"]');
        return node && /^Slider began 1, ended 1 at 1\.[4-6]\d$/.test(node.getAttribute('aria-label'));
      });

      // The alert's fields: the first has the focus; what is typed comes back with the button.
      await page.getByRole('button', { name: 'Start Timer…' }).click();
      const minutes = page.locator('input[placeholder="Minutes"]');
      await minutes.waitFor();
      await page.waitForFunction(() => document.activeElement && document.activeElement.placeholder === 'Minutes');
      await page.keyboard.type('25', { delay: 100 });
      await page.locator('input[placeholder="Label (optional)"]').click();
      await page.keyboard.type('tea', { delay: 100 });
      await page.getByRole('button', { name: 'Start', exact: true }).click();
      await waitFor('Answer:', 'Answer: Start | 25 | tea');

      // The zoom: Control with the wheel over the picture, about the pointer.
      const picture = page.locator('.vx-zoom').first();
      const shown = await picture.boundingBox();
      const at = { x: shown.x + 200, y: shown.y + 100 };
      // The tile under the pointer, by the coordinates it shows.
      const tileUnder = () => page.evaluate(({ x, y }) => {
        let node = document.elementFromPoint(x, y);
        while (node && !/^\d+,\d+$/.test(node.textContent.trim())) node = node.parentElement;
        return node && node.textContent.trim();
      }, at);
      const before = await tileUnder();
      assert.ok(before, "a tile under the pointer");
      await page.mouse.move(at.x, at.y);
      await page.keyboard.down('Control');
      await page.mouse.wheel(0, -50);
      await page.keyboard.up('Control');
      await waitFor('Zoom ', 'Zoom 1.50');
      await page.waitForFunction(() => Number(document.querySelector('.vx-zoomed').dataset.zoom) === 1.5 &&
        document.querySelector('.vx-zoomed').style.transform.includes('scale(1.5'));
      // The point under the pointer stays under it.
      assert.equal(await tileUnder(), before);
      await page.keyboard.down('Control');
      // Each step a tenth of the scale, and no further than the least.
      for (let i = 0; i < 3; ++i) await page.mouse.wheel(0, 90);
      await page.keyboard.up('Control');
      await waitFor('Zoom ', 'Zoom 0.05');
      await page.keyboard.down('Control');
      await page.mouse.wheel(0, -1900);
      await page.keyboard.up('Control');
      await waitFor('Zoom ', 'Zoom 1.00');

      // The page laid over the window's content covers it, and goes with its button.
      await page.getByRole('button', { name: 'Cover the window' }).click();
      const covering = page.getByText('Laid over the window');
      await covering.waitFor();
      const coverBox = await covering.evaluate((node) => node.closest('.vx-surface').getBoundingClientRect().toJSON());
      assert.ok(coverBox.width >= 1400 && coverBox.height >= 860, 'the cover fills the window: ' + JSON.stringify(coverBox));
      const topmost = await page.evaluate(() => document.elementFromPoint(700, 450).closest('.vx-surface').textContent);
      assert.ok(topmost.includes('Laid over the window'), 'the cover is on top');
      await bench.shot(page, 'view-pieces-covered-1440-light');
      await page.getByRole('button', { name: 'Take it away' }).click();
      await covering.waitFor({ state: 'detached' });
      await line('Selected:').waitFor();

      // The list: a click selects, Down and Up follow across the sections, Delete removes.
      await page.getByText('Apple', { exact: true }).click();
      await waitFor('Selected:', 'Selected: Apple');
      await page.keyboard.press('ArrowDown', { delay: 100 });
      await waitFor('Selected:', 'Selected: Pear');
      for (const want of ['Plum', 'Leek', 'Leek']) {
        await page.keyboard.press('ArrowDown', { delay: 100 });
        await waitFor('Selected:', 'Selected: ' + want);
      }
      await page.keyboard.press('ArrowUp', { delay: 100 });
      await waitFor('Selected:', 'Selected: Plum');
      await page.keyboard.press('Backspace', { delay: 100 });
      await waitFor('Selected:', 'Selected: none');
      await page.getByText('Plum', { exact: true }).waitFor({ state: 'detached' });
      assert.equal(await page.getByText('Pear', { exact: true }).count(), 1);

      // Focus: the button gives the field the focus, and typing goes there.
      await page.getByRole('button', { name: 'Focus the name' }).click();
      await waitFor('Name focused:', 'Name focused: yes');
      await page.waitForFunction(() => document.activeElement && document.activeElement.placeholder === 'Name');
      await page.keyboard.type('Ada', { delay: 100 });
      assert.equal(await page.locator('input[placeholder="Name"]').inputValue(), 'Ada');
      await page.locator('[aria-label^="Selected:"]').click();
      await waitFor('Name focused:', 'Name focused: no');
    }

    assert.equal(await said('Zoom '), 'Zoom 1.00');
    const name = 'view-pieces-1440-' + scheme;
    await bench.shot(page, name);
    await checkLayout(page, name);
    await page.context().close();
  }
  assert.deepEqual(problems, []);
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  await bench.stop();
}
