// Typing in the browser at a person's pace while the page redraws around the field: a thread's
// reply streams in (lines appended to its transcript) the whole time. A 40-character text with "/",
// "*", spaces and letters outside ASCII is typed with no pause, 30 ms and 150 ms between keys into
// the command palette, the search, a settings field, the thread's composer and a new project's
// name, and each reads back exactly, in the field and in what the host made of it. Palette, search
// and settings opened from a focused composer take the keys (Enter and Escape act there) and leave
// its draft as it was; the composer and the name field take the editing keys of a text box; Toggle
// Terminal View shows the agent's terminal live and goes back to the page. Chromium is Debian's;
// nothing is downloaded.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { streamingThread, typeAtEachPace, typed } from '../../../testing/front/typing.mjs';
import { Workbench } from '../../../testing/front/workbench.mjs';

const bench = new Workbench();
const thread = streamingThread(bench);

assert.equal([...typed].length, 40);

await bench.start(thread.env);
const problems = [];
let page = null;
// The reply that streams in while the person types: a line of the transcript every 40 ms.
thread.stream();
try {
  page = await bench.open(problems);

  // The thread's page, its reply streaming.
  await page.getByText('Stream a long answer').first().click();
  await page.getByText(/Part \d+ of the answer/).first().waitFor();
  const composer = page.locator('textarea.vx-editable:visible').last();
  await composer.waitFor();
  const composerReads = async (text) => page.waitForFunction((want) => {
    const shown = [...document.querySelectorAll('textarea.vx-editable')].find((area) => area.offsetParent);
    return shown && shown.value === want && document.activeElement === shown;
  }, text);

  // A field typed into at each pace; `host` reads what the host made of it.
  const typeInto = (name, field, host) => typeAtEachPace(page, name, field, { after: host });

  // The thread's composer: what the host holds is what the page shows back.
  await typeInto('the composer', composer, async (text) => composerReads(text));
  await bench.shot(page, 'typed-composer');

  // Palette, Search and Settings opened from the focused composer take the keys and leave the draft.
  const draft = 'a draft kept';
  await composer.focus();
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Backspace');
  await page.keyboard.type(draft);
  await composerReads(draft);

  await page.keyboard.press('Control+Shift+P');
  const paletteField = page.locator('input[placeholder="Type a command"]');
  await paletteField.waitFor();
  await page.waitForFunction(() => document.activeElement && document.activeElement.matches('input[placeholder="Type a command"]'));
  await typeInto('the palette', paletteField);
  await page.keyboard.press('Escape');
  await paletteField.waitFor({ state: 'detached' });
  await composerReads(draft);

  await composer.focus();
  await page.keyboard.press('Control+Shift+F');
  const searchField = page.locator('input[placeholder="Search"]');
  await searchField.waitFor();
  await page.waitForFunction(() => document.activeElement && document.activeElement.matches('input[placeholder="Search"]'));
  await typeInto('the search', searchField);
  await page.keyboard.press('Enter');
  await page.keyboard.press('Escape');
  await searchField.waitFor({ state: 'detached' });
  await composerReads(draft);

  await composer.focus();
  await page.keyboard.press('Control+Comma');
  const settings = page.getByRole('group', { name: 'Settings' });
  await settings.getByText('Project Patterns', { exact: true }).click();
  const pattern = settings.locator('input[placeholder="~/code/*"]');
  // The host took the pattern whole: Return adds it as a row and empties the field, and its row's
  // button removes it again.
  await typeInto('a project pattern', pattern, async (text) => {
    await page.keyboard.press('Enter');
    const remove = settings.locator('[title="Remove ' + text + '"]');
    await remove.waitFor();
    await page.waitForFunction(() => document.activeElement && document.activeElement.value === '');
    await remove.click();
    await remove.waitFor({ state: 'detached' });
  });
  await page.keyboard.press('Escape');
  await settings.waitFor({ state: 'detached' });
  await composerReads(draft);
  // Nothing typed in the dialogs reached the composer's stored draft.
  const drafts = fs.readdirSync(bench.folder('data'), { recursive: true }).filter((name) => name.endsWith('drafts.json'));
  for (const name of drafts) assert.ok(!fs.readFileSync(path.join(bench.folder('data'), name), 'utf8').includes('/srv/a*b'), name);

  // The composer's editing keys, each from "one two three" with the caret at the end.
  const keys = [
    { keys: ['Home', 'x'], text: 'xone two three' },
    { keys: ['Control+ArrowLeft', 'x'], text: 'one two xthree' },
    { keys: ['Control+ArrowLeft', 'Control+ArrowLeft', 'Delete'], text: 'one wo three' },
    { keys: ['Control+Backspace'], text: 'one two ' },
    { keys: ['Shift+ArrowLeft', 'Shift+ArrowLeft', 'Backspace'], text: 'one two thr' },
    { keys: ['Home', 'Shift+End', 'x'], text: 'x' },
    { keys: ['Control+A', 'Backspace', 'n'], text: 'n' },
  ];
  const editingKeys = async (field, reads) => {
    for (const { keys: pressed, text } of keys) {
      await field.focus();
      await page.keyboard.press('Control+A');
      await page.keyboard.press('Backspace');
      await page.keyboard.type('one two three');
      await reads('one two three');
      for (const key of pressed) {
        if (key.length === 1) await page.keyboard.type(key);
        else await page.keyboard.press(key);
      }
      await reads(text).catch(async () => {
        assert.equal(await field.inputValue(), text, pressed.join(' '));
      });
    }
  };
  await editingKeys(composer, composerReads);
  await bench.shot(page, 'typed');
  // Toggle Terminal View: the agent's terminal, live, in place of the page; and back.
  await composer.focus();
  await page.keyboard.press('Control+Backquote');
  await page.waitForFunction(() => /fake-claude/.test((document.querySelector('.vx-terminal') || {}).textContent || ''));
  await bench.shot(page, 'terminal-toggled');
  await page.keyboard.press('Control+Backquote');
  await page.locator('.vx-terminal').waitFor({ state: 'detached' });
  await composer.waitFor();

  // The New project sheet's name field, its text kept as typed, and the same editing keys.
  await page.locator('[aria-label="Projects"]').first().click();
  await page.getByText('New project', { exact: true }).click();
  const sheet = page.getByRole('dialog').filter({ hasText: 'New Project' }).first();
  const projectName = sheet.locator('input[placeholder="my-project"]');
  await typeInto('a new project\'s name', projectName);
  await editingKeys(projectName, (text) => page.waitForFunction((want) => document.activeElement &&
    document.activeElement.matches('input[placeholder="my-project"]') && document.activeElement.value === want, text));
  await bench.shot(page, 'typed-project-name');
  await sheet.getByText('Cancel', { exact: true }).click();
  await sheet.waitFor({ state: 'detached' });
  assert.ok(thread.streamed > 20, 'the reply streamed while the person typed');
  assert.deepEqual(problems, []);
  console.log('every key typed arrived, in order; streamed ' + thread.streamed + ' lines meanwhile');
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  thread.stop();
  await bench.stop();
}
