// Where the keys go, typed at a person's pace (120 ms a key) at 1440×900 and at 1100×700, with a
// timer running in the toolbar and a reply streaming in a thread, so the page is redrawn all along.
// Nothing is clicked into first: a terminal tab opened with its key or from the File menu, and a
// note tab opened from the Hello panel, each take the typing at once. Opening the right sidebar
// leaves the keyboard in the thread's composer, so the next reply goes to the thread and not into
// its notes. Every key typed in the command palette reaches the palette (none the composer behind
// it, however soon after the palette's key it comes), and Return runs the command typed. The host
// logs no resync and drops no message. Chromium is Debian's; nothing is downloaded.

import assert from 'node:assert/strict';

import { checkLayout } from '../../../testing/front/layout.mjs';
import { streamingThread } from '../../../testing/front/typing.mjs';
import { Workbench } from '../../../testing/front/workbench.mjs';

const pace = { delay: 120 };
const bench = new Workbench();
const thread = streamingThread(bench);
for (const plugin of ['libGreeter.so', 'libHourglass.so', 'libJotter.so']) bench.plugin(plugin);
await bench.start(thread.env);
const problems = [];
let page = null;


const shown = (selector) => page.locator(selector + ':visible');
const keyboardIn = (selector) => page.evaluate((wanted) => {
  const active = document.activeElement;
  return active && active.matches(wanted) ? '' : (active ? active.tagName + '.' + active.className : 'nothing');
}, selector);

// A line the shell printed on the terminal shown.
const terminalPrinted = (line) => page.waitForFunction((want) => [...document.querySelectorAll('.vx-terminal')]
  .some((terminal) => terminal.offsetParent && terminal.textContent.split('\n').some((each) => each.trim() === want)), line);

// The composer shown, and its text.
const composerText = () => page.evaluate(() => {
  const composer = [...document.querySelectorAll('textarea.vx-editable')].find((area) => area.offsetParent);
  return composer ? composer.value : null;
});

thread.stream();
try {
  page = await bench.open(problems, { viewport: { width: 1440, height: 900 } });

  // A timer runs in the toolbar the whole time: its pill is drawn anew every second.
  await page.locator('summary[aria-label="Start a Timer"]').click();
  await page.getByRole('menuitem', { name: '5 Minutes', exact: true }).click();
  await page.getByText(/^4:5\d$|^5:00$/).first().waitFor();

  for (const [width, height] of [[1440, 900], [1100, 700]]) {
    await page.setViewportSize({ width, height });
    const shot = async (name) => {
      await bench.shot(page, name + '-' + width);
      await checkLayout(page, name + '-' + width);
    };

    // A terminal tab opened with its key takes the typing, nothing clicked into.
    await page.keyboard.press('Control+Alt+T');
    await shown('.vx-terminal').first().waitFor();
    await page.keyboard.type('echo key-' + width, pace);
    await page.keyboard.press('Enter');
    await terminalPrinted('key-' + width);
    assert.equal(await keyboardIn('.vx-terminal'), '', 'the terminal opened with its key has the keyboard');
    await shot('terminal-key');

    // And one from the File menu.
    const terminals = await page.locator('[aria-label="Stage"] [role="tab"]').count();
    await page.locator('summary', { hasText: /^File$/ }).click();
    await page.getByRole('menuitem', { name: /^New Terminal Tab/ }).click();
    await page.waitForFunction((before) => document.querySelectorAll('[aria-label="Stage"] [role="tab"]').length > before, terminals);
    await page.keyboard.type('echo menu-' + width, pace);
    await page.keyboard.press('Enter');
    await terminalPrinted('menu-' + width);
    assert.equal(await keyboardIn('.vx-terminal'), '', 'the terminal opened from the menu has the keyboard');

    // The palette opened from the terminal takes every key typed after its key, none the terminal:
    // closed again, the terminal runs only what is typed next.
    await page.keyboard.press('Control+Shift+P');
    await page.keyboard.type('Toggle', pace);
    await page.waitForFunction(() => document.activeElement && document.activeElement.value === 'Toggle');
    await page.keyboard.press('Escape');
    await page.locator('input[placeholder="Type a command"]').waitFor({ state: 'detached' });
    await page.waitForFunction(() => document.activeElement && document.activeElement.matches('.vx-terminal'));
    await page.keyboard.type('echo after-' + width, pace);
    await page.keyboard.press('Enter');
    await terminalPrinted('after-' + width);

    // A note tab opened from the Hello panel.
    await page.locator('[aria-label="Hello"][role="tab"]').click();
    await page.getByText('New Note', { exact: true }).click();
    const note = 'Shopping ' + width;
    await shown('.vx-styled').first().waitFor();
    await page.keyboard.type(note, pace);
    await page.waitForFunction((want) => [...document.querySelectorAll('.vx-styled')]
      .some((shownNote) => shownNote.offsetParent && shownNote.textContent === want), note);
    await shot('note');

    // The thread whose reply streams, a draft typed in its composer.
    await page.locator('[aria-label="Threads"][role="tab"]').click();
    await page.getByText('Stream a long answer').first().click();
    await shown('textarea.vx-editable').first().click();
    const draft = 'a draft ' + width;
    await page.keyboard.type(draft, pace);
    await page.waitForFunction((want) => [...document.querySelectorAll('textarea.vx-editable')]
      .some((area) => area.offsetParent && area.value === want), draft);

    // Opening the right sidebar leaves the keyboard where it was: the thread's notes take nothing.
    const toggle = page.getByRole('button', { name: 'Toggle Right Sidebar' }).first();
    const notes = page.getByText('Notes for this thread', { exact: true });
    if (await notes.isVisible()) {
      await toggle.click();
      await notes.waitFor({ state: 'hidden' });
    }
    await toggle.click();
    await notes.waitFor();
    await page.keyboard.type(' and more', pace);
    await page.waitForFunction((want) => [...document.querySelectorAll('textarea.vx-editable')]
      .some((area) => area.offsetParent && area.value === want), draft + ' and more');
    assert.equal(await page.locator('textarea.vx-field.vx-lines').first().inputValue(), '', 'nothing went into the notes');
    await shot('sidebar');

    // The command palette takes every key typed from the moment its key is pressed, and Return runs
    // the command typed: the right sidebar goes.
    await page.keyboard.press('Control+Shift+P');
    await page.keyboard.type('Toggle Right Sidebar', pace);
    const palette = page.locator('input[placeholder="Type a command"]');
    await page.waitForFunction(() => document.activeElement && document.activeElement.value === 'Toggle Right Sidebar');
    await page.getByRole('group', { name: 'Command Palette' }).getByText('Toggle Right Sidebar', { exact: true }).first().waitFor();
    await shot('palette');
    await page.keyboard.press('Enter');
    await palette.waitFor({ state: 'detached' });
    await notes.waitFor({ state: 'hidden' });
    assert.equal(await composerText(), draft + ' and more', 'the palette\'s keys left the draft as it was');
    // The keyboard is back in the composer.
    await page.keyboard.type('!', pace);
    await page.waitForFunction((want) => [...document.querySelectorAll('textarea.vx-editable')]
      .some((area) => area.offsetParent && area.value === want), draft + ' and more!');
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Backspace');
    await page.waitForFunction(() => [...document.querySelectorAll('textarea.vx-editable')]
      .some((area) => area.offsetParent && area.value === ''));
  }
  assert.ok(thread.streamed > 20, 'the reply streamed all along');
  assert.deepEqual(bench.logged(['front.resync', 'front.message.dropped']), []);
  assert.deepEqual(problems, []);
  console.log('every key went where the person looked; streamed ' + thread.streamed + ' lines meanwhile');
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  thread.stop();
  await bench.stop();
}
