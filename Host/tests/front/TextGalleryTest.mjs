// Styled editable text in headless Chromium: the text gallery's scrollable text view shows its
// heading, strong and code runs in place; the click that first focuses it puts the caret inside
// the strong run, and typing there right after at a person's pace (100 ms a key) grows that run, Shift with the arrows selects what was
// typed without touching a run, and Undo brings back the text and its runs exactly; the host's
// text is read back after each step. The view's clip follows the page's scrolling, so a reload
// opens it where it was; focused afresh there, it types at the host's caret. The page is then put through the layout check at 1440×900 in the light
// and in the dark, its pictures kept in VEXO_TEST_OUTPUT.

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
    await page.locator('[aria-label="Text Gallery"][role="tab"]').click();
    const editor = page.locator('.vx-styled');
    await editor.waitFor();
    const readBack = async () => ((await page.locator('[aria-label^="Read back: "]').getAttribute('aria-label')) || '')
      .slice('Read back: '.length).replaceAll('⏎', '\n');
    const runs = () => editor.evaluate((shown) => [...shown.querySelectorAll('span')].map((span) => {
      const style = getComputedStyle(span);
      return { text: span.textContent, weight: style.fontWeight, color: style.color };
    }));
    // The caret or selection in the page, in units of the text.
    const chosen = () => editor.evaluate((shown) => {
      const range = getSelection().rangeCount ? getSelection().getRangeAt(0) : null;
      if (!range || !shown.contains(range.startContainer)) return null;
      const at = (node, offset) => {
        const before = document.createRange();
        before.setStart(shown, 0);
        before.setEnd(node, offset);
        return before.toString().length;
      };
      return { start: at(range.startContainer, range.startOffset), end: at(range.endContainer, range.endOffset),
        run: range.startContainer.parentElement.textContent, text: range.toString() };
    });
    const hostSelection = () => editor.evaluate((shown) => [Number(shown.dataset.start), Number(shown.dataset.end)]);

    if (scheme === 'light') {
      const original = await readBack();
      const drawn = await editor.evaluate((shown) => shown.innerHTML);
      assert.equal(await editor.evaluate((shown) => shown.textContent), original, 'the page shows the host\'s text unit for unit');
      const before = await runs();
      const heading = before.find((run) => run.text === '# Styled text');
      const strong = before.find((run) => run.text === '**bold words**');
      const code = before.find((run) => run.text === '`code`');
      const plain = before.find((run) => run.text.includes('plain words'));
      assert.ok(heading && strong && code && plain, 'runs: ' + JSON.stringify(before));
      assert.equal(Number(heading.weight), 600);
      assert.equal(Number(strong.weight), 600);
      assert.equal(Number(plain.weight), 400);
      assert.notEqual(heading.color, plain.color);
      assert.notEqual(code.color, plain.color);

      // The view's first focus is a click inside the strong run, and typing follows at a person's
      // pace: the keys land where the pointer put the caret. The click's selection change is held
      // back until the host has drawn the view focused, as a busy page may take it: that drawing,
      // made before the host knew of the caret, does not move it.
      const strongStart = original.indexOf('**bold words**');
      await page.evaluate(() => {
        window.selectionHeld = true;
        window.addEventListener('selectionchange', (event) => {
          if (window.selectionHeld) event.stopImmediatePropagation();
        }, true);
      });
      await editor.locator('span', { hasText: '**bold words**' }).click();
      await page.waitForFunction(() => document.querySelector('.vx-styled').hasAttribute('data-focus'));
      await page.evaluate(() => {
        window.selectionHeld = false;
        document.dispatchEvent(new Event('selectionchange'));
      });
      await page.keyboard.type('XY', { delay: 100 });
      await page.waitForFunction((length) => {
        const label = document.querySelector('[aria-label^="Read back: "]');
        return label && label.getAttribute('aria-label').slice(11).replaceAll('⏎', '\n').length === length;
      }, original.length + 2);
      const caret = (await readBack()).indexOf('XY');
      assert.ok(caret > strongStart && caret < strongStart + '**bold words**'.length, 'typed at ' + caret + ': ' + await readBack());
      const typed = original.slice(0, caret) + 'XY' + original.slice(caret);
      assert.equal(await readBack(), typed);
      await page.waitForFunction((at) => Number(document.querySelector('.vx-styled').dataset.start) === at, caret + 2);
      const grown = (await runs()).find((run) => run.text.includes('XY'));
      assert.equal(grown.text, '**bold words**'.slice(0, caret - strongStart) + 'XY' + '**bold words**'.slice(caret - strongStart));
      assert.equal(Number(grown.weight), 600);
      await page.screenshot({ path: path.join(bench.output, 'text-gallery-caret-1440-light.png'), caret: 'initial' });
      const after = await chosen();
      assert.deepEqual([after.start, after.end], [caret + 2, caret + 2]);
      assert.equal(after.run, grown.text, 'the caret stays inside the strong run');

      // Selecting what was typed changes no run.
      const typedRuns = await editor.evaluate((shown) => shown.innerHTML);
      await page.keyboard.press('Shift+ArrowLeft', { delay: 100 });
      await page.keyboard.press('Shift+ArrowLeft', { delay: 100 });
      await page.waitForFunction((at) => {
        const shown = document.querySelector('.vx-styled');
        return Number(shown.dataset.start) === at && Number(shown.dataset.end) === at + 2 && String(getSelection()) === 'XY';
      }, caret);
      assert.deepEqual(await hostSelection(), [caret, caret + 2]);
      assert.equal(await editor.evaluate((shown) => shown.innerHTML), typedRuns);
      assert.equal(await readBack(), typed);

      // Undo: the text and every run as they were.
      await page.keyboard.press('Control+z');
      await page.waitForFunction((want) => document.querySelector('.vx-styled').innerHTML === want, drawn);
      await page.waitForFunction((want) => {
        const label = document.querySelector('[aria-label^="Read back: "]');
        return label && label.getAttribute('aria-label').slice(11).replaceAll('⏎', '\n') === want;
      }, original);
      assert.deepEqual(await runs(), before);

      // A line typed at the end of the text is read back exactly, with its line feed.
      await page.keyboard.press('Control+End');
      await page.keyboard.type('# end', { delay: 100 });
      await page.keyboard.press('Enter');
      await page.keyboard.type('x`y`', { delay: 100 });
      const ended = original + '# end\nx`y`';
      await page.waitForFunction((want) => {
        const label = document.querySelector('[aria-label^="Read back: "]');
        return label && label.getAttribute('aria-label').slice(11).replaceAll('⏎', '\n') === want;
      }, ended);
      const last = await runs();
      assert.ok(last.some((run) => run.text === '# end' && Number(run.weight) === 600), JSON.stringify(last.slice(-3)));
      assert.ok(last.some((run) => run.text === '`y`'), JSON.stringify(last.slice(-3)));

      // The clip follows the page's scrolling (told on the next frame): a reload draws it where it was.
      // The view is left first, so the new page draws it without the focus.
      await editor.evaluate((shown) => shown.blur());
      await page.waitForFunction(() => !document.querySelector('.vx-styled').hasAttribute('data-focus'));
      await page.locator('.vx-clip').evaluate((view) => new Promise((told) => {
        view.scrollTop = 120;
        requestAnimationFrame(() => requestAnimationFrame(told));
      }));
      await page.reload();
      await page.locator('.vx-clip').waitFor();
      await page.waitForFunction(() => document.querySelector('.vx-clip').scrollTop === 120);
      // Focused afresh, it takes the host's caret (at the end of the text), not the browser's (at
      // its start).
      await editor.focus();
      await page.keyboard.type('Z');
      await page.waitForFunction((want) => {
        const label = document.querySelector('[aria-label^="Read back: "]');
        return label && label.getAttribute('aria-label').slice(11).replaceAll('⏎', '\n') === want;
      }, ended + 'Z');
      await page.locator('.vx-clip').evaluate((view) => { view.scrollTop = 0; });
    }

    await page.waitForFunction(() => document.querySelector('.vx-clip').scrollTop === 0);
    const name = 'text-gallery-1440-' + scheme;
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
