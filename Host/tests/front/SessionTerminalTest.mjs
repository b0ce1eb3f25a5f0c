// An agent's terminal and a shell's, in headless Chromium with the fake agent. A thread started from
// the composer asks permission to run a command; its waiting card passes the layout check, a prompt
// with a picture sent meanwhile is held in a bubble that shows the picture, and the
// card's "Show Terminal" shows the agent's prompt live in the thread's tab, a key typed there
// answers it, and Toggle Terminal View goes back to the chat. A terminal tab takes the title its program sets,
// and one opened beside a new thread's form is still in its strip, live, after New thread.
// Chromium is Debian's; nothing is downloaded.

import assert from 'node:assert/strict';

import { checkLayout } from '../../../testing/front/layout.mjs';
import { giveUp, Workbench } from '../../../testing/front/workbench.mjs';

const bench = new Workbench();
for (const plugin of ['libStrands.so', 'libParley.so', 'libWorkbench.so']) bench.plugin(plugin);
const claude = bench.folder('claude');
await bench.start(bench.fakeClaude(claude));
const problems = [];
let page = null;
const terminalShows = (pattern) => page.waitForFunction((source) => [...document.querySelectorAll('.vx-terminal')]
  .some((shown) => shown.offsetParent && new RegExp(source, 'm').test(shown.textContent)), pattern.source);
const tab = (name) => page.locator('[role="tab"]', { hasText: name });
try {
  page = await bench.open(problems);
  await page.locator('[aria-label="Projects"][role="tab"]').waitFor();

  // A new thread's composer.
  const composer = await bench.newThread(page);

  // The agent asks before it runs a command: the card's Show Terminal shows its prompt live.
  await composer.click();
  await page.keyboard.type('run: echo ran-$((6*7))');
  await page.waitForFunction(() => [...document.querySelectorAll('textarea.vx-editable')].some((shown) => shown.value.startsWith('run: echo')));
  await page.keyboard.press('Enter');
  const showTerminal = page.getByText('Show Terminal', { exact: true }).first();
  await showTerminal.waitFor({ timeout: giveUp });
  await bench.shot(page, 'permission-card');
  await checkLayout(page, 'permission-card');

  // A prompt with a picture sent while the agent waits on its question is held, and its bubble
  // shows the picture.
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: new URL(bench.address).origin });
  const reply = page.locator('textarea.vx-editable:visible').last();
  await reply.click();
  await page.evaluate(async () => {
    const canvas = new OffscreenCanvas(40, 30);
    const drawing = canvas.getContext('2d');
    drawing.fillStyle = '#2f7de1';
    drawing.fillRect(0, 0, 40, 30);
    const blob = await canvas.convertToBlob({ type: 'image/png' });
    await navigator.clipboard.write([new ClipboardItem({ 'image/png': blob })]);
  });
  await page.keyboard.press('Control+V');
  await page.locator('[title*="/Pasted/"]').first().waitFor();
  await reply.click();
  await page.keyboard.type('with a picture');
  await page.waitForFunction(() => [...document.querySelectorAll('textarea.vx-editable')].some((shown) => shown.value === 'with a picture'));
  await page.keyboard.press('Enter');
  const held = page.getByText('Sends after you answer the question below', { exact: true }).first();
  await held.waitFor();
  await page.waitForFunction(() => [...document.querySelectorAll('.vx-text')]
    .filter((text) => text.textContent === 'Sends after you answer the question below')
    .some((note) => {
      for (let around = note.parentElement, level = 0; around && level < 8; around = around.parentElement, level += 1) {
        const picture = around.querySelector('.vx-img');
        if (picture && /url\(/.test(getComputedStyle(picture).backgroundImage)) return true;
      }
      return false;
    }));
  await bench.shot(page, 'held-with-picture');
  await showTerminal.click();
  await terminalShows(/Do you want to proceed\?/);
  await bench.shot(page, 'agent-terminal');
  const agent = page.locator('.vx-terminal:visible').last();
  await agent.click();
  await page.keyboard.type('1');
  await terminalShows(/Ran: echo ran-\$\(\(6\*7\)\)/);
  await terminalShows(/^\s*⎿\s+ran-42\s*$/);

  // And back to the chat, whose transcript has the command's outcome.
  await page.keyboard.press('Control+Backquote');
  await page.locator('textarea.vx-editable:visible').last().waitFor();
  await page.getByText("Ran: echo ran-$((6*7))", { exact: true }).first().waitFor();
  await bench.shot(page, 'back-to-chat');

  // A shell that names its terminal.
  await page.locator('body').click({ position: { x: 700, y: 400 } });
  await page.keyboard.press('Control+Alt+T');
  const shell = page.locator('.vx-terminal:visible');
  await shell.waitFor();
  await shell.click();
  await page.keyboard.type("printf '\\033]0;build-shell\\007'; echo named-$((6*7))");
  await page.keyboard.press('Enter');
  await terminalShows(/^named-42\s*$/);
  await tab('build-shell').first().waitFor();
  await bench.shot(page, 'named-terminal');

  // A shell opened beside a new thread's form stays in the strip through New thread, and live.
  await bench.newThread(page);
  await page.keyboard.press('Control+Alt+T');
  await shell.waitFor();
  await shell.click();
  await page.keyboard.type("printf '\\033]0;beside-form\\007'");
  await page.keyboard.press('Enter');
  await tab('beside-form').first().waitFor();
  await bench.newThread(page);
  await bench.shot(page, 'terminal-beside-new-thread');
  await tab('beside-form').first().click();
  await shell.click();
  await page.keyboard.type('echo still-$((6*7))');
  await page.keyboard.press('Enter');
  await terminalShows(/^still-42\s*$/);
  assert.deepEqual(problems, []);
  console.log('the agent\'s terminal shows in its tab and takes its keys; screenshots in ' + bench.output);
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  await bench.stop();
}
