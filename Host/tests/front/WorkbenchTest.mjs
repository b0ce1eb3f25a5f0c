// The workbench in headless Chromium, end to end: the host `vexo` runs on a fixture home with the
// threads plug-in and the front's test plug-in, and a browser opens the address it prints. The
// test sees the pages, sections, toolbar and status items and the threads list of the fixture's
// CLAUDE_CONFIG_DIR; presses a command's key binding and sees its effect; answers an alert; drops
// a file; pastes and copies through the browser's clipboard; searches; opens the settings and a
// thread's tab; sees a plug-in's web page and presses and types on it; opens a terminal tab, types
// a command whose output appears and sees the screen take its place's size; opens a plug-in's
// window on a page of its own; in the chat plug-in's new-thread composer, pastes a picture, which
// becomes an attachment card, types a message and sends it with Return, and sees the fake agent's
// reply on the thread's page. Screenshots are kept in VEXO_TEST_OUTPUT. Chromium is Debian's;
// playwright-core drives it over its debugging pipe, and nothing is downloaded.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { checkLayout } from '../../../testing/front/layout.mjs';
import { collectErrors, giveUp, Workbench } from '../../../testing/front/workbench.mjs';

const bench = new Workbench();
const folder = (name) => bench.folder(name);
const project = folder('project');
fs.mkdirSync(path.join(project, '.git'));
const claude = folder('claude');
const transcripts = path.join(claude, 'projects', project.replace(/[^A-Za-z0-9]/g, '-'));
fs.mkdirSync(transcripts, { recursive: true });
fs.writeFileSync(path.join(transcripts, '5f0c2a9e-1111-4222-8333-944445555666.jsonl'),
  JSON.stringify({ type: 'user', cwd: project, promptSource: 'typed', message: { role: 'user', content: 'Make the build faster' } }) + '\n' +
  JSON.stringify({ type: 'ai-title', aiTitle: 'Faster builds' }) + '\n');
bench.plugin('libStrands.so');
bench.plugin('libParley.so');
bench.plugin(path.join(bench.testPlugins, 'libFrontTestPlugin.so'));
const home = bench.home;
await bench.start(bench.fakeClaude(claude));
const { address, browser, output } = bench;
// Each stage's picture is kept, and the stage put through the layout check.
const shot = async (page, name) => {
  await bench.shot(page, name);
  await checkLayout(page, name);
};
const problems = [];
let page = null;
let context = null;
try {
  context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(address).origin });
  page = await context.newPage();
  collectErrors(page, problems);
  await page.goto(address);

  // What the plug-ins contribute, and the threads of the fixture's transcripts.
  await page.getByText('Faster builds').waitFor({ timeout: giveUp });
  await page.locator('[aria-label="Board"][role="tab"]').waitFor();
  await page.getByText('Front plug-in').waitFor();
  await page.getByText('Ready').waitFor();
  await page.locator('summary', { hasText: 'Edit' }).click();
  await page.getByText('Say Hello').waitFor();
  await shot(page, 'menus');
  await page.keyboard.press('Escape');

  // A command's key binding.
  await page.locator('body').click({ position: { x: 700, y: 400 } });
  await page.keyboard.press('Control+Shift+H');
  await page.getByText('Hello 1').waitFor();

  // The right sidebar's section, its count and its action.
  await page.locator('[aria-label="Toggle Right Sidebar"]').click();
  await page.getByText('Notes', { exact: true }).waitFor();
  await page.locator('[aria-label="Add Note"]').click();
  await page.getByText('Note 1').waitFor();
  await shot(page, 'workbench');

  // An alert, from the command palette.
  await page.keyboard.press('Control+Shift+P');
  await page.locator('input[placeholder="Type a command"]').waitFor();
  await page.keyboard.type('draft');
  await page.getByRole('group', { name: 'Command Palette' }).getByText('Ask About the Draft').waitFor();
  await page.keyboard.press('Enter');
  const alert = page.getByRole('group', { name: 'Keep the draft?' });
  await alert.getByText('It has not been sent.').waitFor();
  await shot(page, 'alert');
  await alert.getByRole('button', { name: 'Keep' }).click();
  await page.getByText('Answered Keep').waitFor();

  // The search across the providers.
  await page.keyboard.press('Control+Shift+F');
  await page.locator('input[placeholder="Search"]').waitFor();
  await page.keyboard.type('an');
  await page.getByRole('group', { name: 'Search' }).getByText('banana').waitFor();
  await shot(page, 'search');
  await page.keyboard.press('Escape');
  await page.getByText('banana').waitFor({ state: 'detached' });

  // Settings, with the plug-in's pane.
  await page.keyboard.press('Control+Comma');
  const settings = page.getByRole('group', { name: 'Settings' });
  await settings.getByText('Front', { exact: true }).click();
  await settings.getByText('Front settings').waitFor();
  await shot(page, 'settings');
  await page.keyboard.press('Escape');
  await settings.waitFor({ state: 'detached' });

  // A thread from the sidebar opens as a tab of the pane, with its close button inside its tab.
  await page.getByText('Faster builds').click();
  const tab = page.locator('[role="tab"][aria-label="Faster builds"]');
  await tab.waitFor();
  const tabBox = await tab.boundingBox();
  const closeBox = await tab.locator('[aria-label="Close Faster builds"]').boundingBox();
  assert.ok(closeBox.x >= tabBox.x && closeBox.x + closeBox.width <= tabBox.x + tabBox.width &&
            closeBox.y >= tabBox.y && closeBox.y + closeBox.height <= tabBox.y + tabBox.height);
  await shot(page, 'thread-tab');

  // The clipboard both ways: a paste on the page reaches the pasteboard, a copy on the host the
  // browser's clipboard.
  await page.evaluate(() => navigator.clipboard.writeText('pasted from the browser'));
  await page.locator('body').click({ position: { x: 700, y: 400 } });
  await page.keyboard.press('Control+V');
  await page.getByText('pasted from the browser').waitFor();
  await page.keyboard.press('Control+Shift+P');
  await page.locator('input[placeholder="Type a command"]').waitFor();
  await page.keyboard.type('greeting');
  const palette = page.getByRole('group', { name: 'Command Palette' });
  await palette.getByText('Copy Greeting').waitFor();
  await page.keyboard.press('Enter');
  await palette.waitFor({ state: 'detached' });
  await page.waitForFunction(async () => (await navigator.clipboard.readText()) === 'Greetings from the host');

  // A file dropped on the board's page arrives as a file item.
  await page.locator('[aria-label="Board"][role="tab"]').click();
  const zone = page.getByText('Drop files here');
  await zone.waitFor();
  const transfer = await page.evaluateHandle(() => {
    const data = new DataTransfer();
    data.items.add(new File(['dropped contents'], 'notes.txt', { type: 'text/plain' }));
    return data;
  });
  await zone.dispatchEvent('dragover', { dataTransfer: transfer });
  await zone.dispatchEvent('drop', { dataTransfer: transfer });
  await page.getByText('Dropped notes.txt').waitFor();
  await shot(page, 'board');
  const dropped = path.join(home, 'Dropped');
  const copies = fs.readdirSync(dropped).map((name) => path.join(dropped, name, 'notes.txt')).filter((file) => fs.existsSync(file));
  assert.equal(copies.length, 1);
  assert.equal(fs.readFileSync(copies[0], 'utf8'), 'dropped contents');

  // A plug-in's window has a page of its own, which the command opens beside the main window's,
  // and which the main window's links to.
  await page.keyboard.press('Control+Shift+P');
  await page.locator('input[placeholder="Type a command"]').waitFor();
  await page.keyboard.type('scratchpad');
  await page.getByRole('group', { name: 'Command Palette' }).getByText('Open Scratchpad').waitFor();
  const opening = context.waitForEvent('page');
  await page.keyboard.press('Enter');
  const windowPage = await opening;
  await page.getByRole('navigation', { name: 'Windows' }).getByRole('link', { name: 'Scratchpad' }).waitFor();
  collectErrors(windowPage, problems);
  await windowPage.getByText('Scratchpad window').waitFor();
  assert.equal(await windowPage.title(), 'Scratchpad');
  await shot(windowPage, 'plugin-window');
  await page.bringToFront();

  // A web page of the plug-in's: its frames, painted at the size of its place, reach a canvas on
  // the page; a press and typing on the canvas reach the web page.
  await page.locator('[aria-label="Web"][role="tab"]').click();
  const stream = page.locator('.vx-stream');
  await stream.waitFor();
  await page.waitForFunction(() => {
    const shown = document.querySelector('.vx-stream'), canvas = shown && shown.querySelector('canvas.vx-frame');
    return canvas && Number(canvas.dataset.frames || 0) > 0 && canvas.width === Math.round(shown.getBoundingClientRect().width) &&
      canvas.height === Math.round(shown.getBoundingClientRect().height);
  }, null, { timeout: giveUp });
  await stream.click({ position: { x: 120, y: 60 } });
  await page.getByText('Web: Pressed').waitFor({ timeout: giveUp });
  await stream.click({ position: { x: 100, y: 160 } });
  await page.keyboard.type('abc');
  await page.getByText('Web: Typed abc').waitFor({ timeout: giveUp });
  await shot(page, 'web');

  // A terminal tab: a shell of the terminal core, its screen live on the page and taking typing.
  // Its key binding, pressed on the web page, opens it in a pane of the stage, which is shown.
  await page.keyboard.press('Control+Alt+T');
  const terminal = page.locator('.vx-terminal');
  await terminal.waitFor({ timeout: giveUp });
  await terminal.click();
  await page.keyboard.type('echo vexo-$((6*7))');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => [...document.querySelectorAll('.vx-terminal')].some((shown) => /^vexo-42\s*$/m.test(shown.textContent)),
    null, { timeout: giveUp });
  // The screen takes the size in cells of its place on the page, which the shell sees; the cursor
  // is drawn where the core has it.
  await page.keyboard.type('stty size');
  await page.keyboard.press('Enter');
  const sizeLine = await page.waitForFunction(() => {
    const shown = document.querySelector('.vx-terminal');
    // The size, and the prompt after it.
    const found = shown && /^(\d+) (\d+)\n\S/m.exec(shown.textContent);
    return found ? [Number(found[1]), Number(found[2])] : null;
  }, null, { timeout: giveUp });
  const [rows, cols] = await sizeLine.jsonValue();
  // Measured as one step of the page's script, so no redraw comes between.
  const seen = await page.evaluate(() => {
    const shown = document.querySelector('.vx-terminal');
    const probe = document.createElement('span');
    probe.textContent = '0'.repeat(20);
    probe.style.cssText = 'position:absolute;visibility:hidden';
    shown.append(probe);
    const cell = probe.getBoundingClientRect().width / 20;
    probe.remove();
    const lineHeight = parseFloat(getComputedStyle(shown).lineHeight);
    const box = shown.getBoundingClientRect(), cursor = shown.querySelector('.vx-cursor').getBoundingClientRect();
    return { rows: Math.floor((shown.parentElement.clientHeight - 12) / lineHeight),
      cols: Math.floor((shown.parentElement.clientWidth - 16) / cell),
      cursorRow: Math.round((cursor.top - box.top - 6) / lineHeight), cursorCol: Math.round((cursor.left - box.left - 8) / cell),
      cursorWidth: cursor.width, lines: shown.textContent.trimEnd().split('\n') };
  });
  assert.deepEqual({ rows, cols }, { rows: seen.rows, cols: seen.cols });
  // After the prompt on the last line (whose trailing blank the screen leaves out).
  const prompt = seen.lines[seen.lines.length - 1];
  assert.ok(seen.cursorWidth > 0);
  assert.equal(seen.cursorRow, seen.lines.length - 1);
  assert.ok(seen.cursorCol >= prompt.length && seen.cursorCol <= prompt.length + 1, prompt + ' ' + seen.cursorCol);
  await shot(page, 'terminal');

  // The chat plug-in's new-thread composer: a picture pasted into it becomes an attachment card,
  // and a message typed there goes out with Return, starting a thread the agent answers.
  const composer = await bench.newThread(page);
  await composer.click();
  const picture = await page.evaluate(async () => {
    const canvas = new OffscreenCanvas(40, 30);
    const drawing = canvas.getContext('2d');
    drawing.fillStyle = '#2f7de1';
    drawing.fillRect(0, 0, 40, 30);
    const blob = await canvas.convertToBlob({ type: 'image/png' });
    await navigator.clipboard.write([new ClipboardItem({ 'image/png': blob })]);
    return blob.size;
  });
  assert.ok(picture > 0);
  await page.keyboard.press('Control+V');
  const card = page.locator('[title^="' + path.join(home, 'Pasted') + '/"]');
  await card.waitFor({ timeout: giveUp });
  const pasted = await card.getAttribute('title');
  assert.ok(pasted.endsWith('.png') && fs.statSync(pasted).size > 0, pasted);
  assert.equal(fs.statSync(path.dirname(pasted)).mode & 0o777, 0o700);
  // Typing goes to the host's text view, which the page shows back, caret and all.
  await composer.click();
  await page.keyboard.type('hello');
  await page.waitForFunction(() => {
    const shown = document.querySelector('textarea.vx-editable');
    return shown && shown.value === 'hello' && shown.selectionStart === 5 && document.activeElement === shown;
  }, null, { timeout: giveUp });
  // The cards' row is as tall as its cards: the text follows right under it.
  const cardBox = await card.boundingBox(), textBox = await composer.boundingBox();
  assert.ok(textBox.y - (cardBox.y + cardBox.height) < 20, JSON.stringify({ cardBox, textBox }));
  await shot(page, 'composer');
  await page.keyboard.press('Enter');
  // The thread starts, and its agent gets the text with the picture's mention and answers.
  await page.getByText('hello', { exact: true }).first().waitFor({ timeout: giveUp });
  // The thread's page draws at once: the message sent, in a bubble above the page's own composer.
  await page.waitForFunction(() => [...document.querySelectorAll('textarea.vx-editable')].some((composer) => {
    const below = composer.getBoundingClientRect();
    return below.width > 0 && [...document.querySelectorAll('.vx-text')].some((text) => {
      const box = text.getBoundingClientRect();
      return text.textContent.startsWith('hello') && !text.closest('[role="tab"]') && box.width > 0 &&
        box.bottom <= below.top && box.right > below.left && box.left < below.right;
    });
  }), null, { timeout: giveUp });
  await shot(page, 'thread-started');
  const answered = () => {
    const transcripts = path.join(claude, 'projects');
    for (const folder of fs.readdirSync(transcripts)) {
      for (const name of fs.readdirSync(path.join(transcripts, folder))) {
        const text = fs.readFileSync(path.join(transcripts, folder, name), 'utf8');
        if (text.includes('Echo: hello') && text.includes(path.basename(pasted))) return true;
      }
    }
    return false;
  };
  for (let waited = 0; !answered(); waited += 500) {
    assert.ok(waited < giveUp, 'the agent never answered the message with its picture');
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
  await shot(page, 'composer-sent');

  assert.deepEqual(problems, []);
  console.log('the workbench works in the browser; screenshots in ' + output);
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  await bench.stop();
}
