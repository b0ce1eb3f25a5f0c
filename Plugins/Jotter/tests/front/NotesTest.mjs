// The sidebar's notes section in headless Chromium, beside a thread the fake agent runs: a thread
// started from the composer goes on the stage, the right sidebar shows its empty note with the
// placeholder at the top of an editor that fills its frame (a click on the placeholder focuses it),
// typing there saves the thread's notes file half a second later, and the section's
// header offers "Save Notes to Repo". A notes tab of the thread, which the host makes from its saved
// workspace, shows the same note after a restart. Screenshots at 1440×900 and 1100×700, each with the layout
// check, are kept in VEXO_TEST_OUTPUT for a person to judge. Chromium is Debian's; nothing is
// downloaded.

import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

import { checkLayout } from '../../../../testing/front/layout.mjs';
import { Workbench } from '../../../../testing/front/workbench.mjs';

const bench = new Workbench();
for (const plugin of ['libStrands.so', 'libParley.so', 'libWorkbench.so', 'libJotter.so']) bench.plugin(plugin);
const claude = bench.folder('claude');
await bench.start(bench.fakeClaude(claude));
const problems = [];
let page = null;
const sizes = [{ width: 1440, height: 900 }, { width: 1100, height: 700 }];
const shoot = async (name) => {
  for (const size of sizes) {
    await page.setViewportSize(size);
    await checkLayout(page, name + ' at ' + size.width + '×' + size.height);
    await bench.shot(page, name + '-' + size.width);
  }
};
try {
  page = await bench.open(problems);
  await page.setViewportSize(sizes[0]);
  await page.locator('[aria-label="Projects"][role="tab"]').waitFor();

  // A new thread, started from its composer, goes on the stage.
  const composer = await bench.newThread(page);
  await composer.click();
  await page.keyboard.type('Sketch the release notes');
  await page.waitForFunction(() => [...document.querySelectorAll('textarea.vx-editable')].some((shown) => shown.value.startsWith('Sketch')));
  await page.keyboard.press('Enter');

  // The right sidebar's notes section shows the thread's empty note, once the agent has answered.
  await page.getByText('Echo: Sketch the release notes', { exact: true }).waitFor();
  const header = page.getByText('Notes', { exact: true });
  if (!(await header.isVisible())) await page.getByRole('button', { name: 'Toggle Right Sidebar' }).first().click();
  const placeholder = page.getByText('Notes for this thread', { exact: true });
  await placeholder.waitFor();
  await page.getByRole('button', { name: 'Save Notes to Repo' }).first().waitFor();
  await shoot('notes-section-empty');

  // The editor fills its frame from the top: a click on the placeholder focuses it, and what is
  // typed there saves the thread's notes file.
  const editor = page.locator('textarea.vx-field.vx-lines').first();
  const [area, hint] = [await editor.boundingBox(), await placeholder.boundingBox()];
  assert.ok(area.height >= 89, 'the editor is as tall as its frame: ' + area.height);
  assert.ok(hint.y - area.y < 12, 'the placeholder lies at the top of the editor');
  await page.mouse.click(hint.x + hint.width / 2, hint.y + hint.height / 2);
  assert.ok(await editor.evaluate((shown) => document.activeElement === shown), 'a click on the placeholder focuses the editor');
  await page.keyboard.type('Ship on Friday\nAsk about the schema');
  await placeholder.waitFor({ state: 'hidden' });
  const typed = 'Ship on Friday\nAsk about the schema';
  const saved = () => notesFiles(bench.home).some((file) => fs.readFileSync(file, 'utf8') === typed);
  for (let waited = 0; !saved(); waited += 100) {
    assert.ok(waited < 60000, 'the note was never saved');
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  await shoot('notes-section-typed');

  // Stopped, the saved workspace gains a notes tab of the thread on its stage; started again, the
  // host makes the tab and it shows the note.
  const key = path.basename(notesFiles(bench.home)[0], '.md');
  await bench.restartHost(() => {
    const file = findFile(bench.home, 'workspace.json');
    const workspace = JSON.parse(fs.readFileSync(file, 'utf8'));
    const stage = workspace.stages.find((each) => each.id === workspace.focusedStage);
    const pane = stage.panes.find((each) => each.id === stage.focusedPane);
    const id = randomUUID();
    pane.tabs.push({ id, type: 'notes.notes', title: 'Notes', state: { json: { key } } });
    pane.selected = id;
    fs.writeFileSync(file, JSON.stringify(workspace));
  });
  await page.waitForFunction((want) => [...document.querySelectorAll('.vx-styled')].some((shown) => shown.textContent === want), typed);
  await shoot('notes-tab');
  assert.deepEqual(problems, []);
  console.log('the notes section shows beside a thread and saves what is typed there; screenshots in ' + bench.output);
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  await bench.stop();
}

// The notes files of the host's data: the ".md" files in a folder named "notes" below `root`.
function notesFiles(root, inNotes = false) {
  const found = [];
  for (const entry of fs.readdirSync(root, { withFileTypes: true })) {
    const inside = path.join(root, entry.name);
    if (entry.isDirectory()) found.push(...notesFiles(inside, entry.name === 'notes'));
    else if (inNotes && entry.name.endsWith('.md')) found.push(inside);
  }
  return found;
}

// The file named `name` below `root`.
function findFile(root, name) {
  for (const entry of fs.readdirSync(root, { withFileTypes: true })) {
    const inside = path.join(root, entry.name);
    if (entry.name === name && entry.isFile()) return inside;
    const found = entry.isDirectory() ? findFile(inside, name) : null;
    if (found) return found;
  }
  return null;
}
