// Typing into a field of the page as a person does, at the paces people type: the text every typing
// test uses, and a field emptied with its own keys, typed into at each pace and read back.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

// 40 characters: slashes, stars, spaces and letters outside ASCII.
export const typed = '/srv/a*b c/Ünïcödé *x* ß/∑ 12/34*56 y/z!';

// No pause, 30 ms and 150 ms between keys.
export const paces = [0, 30, 150];

// Whether the element that has the keyboard holds `text`.
export function focusedHolds(page, text) {
  return page.waitForFunction((want) => document.activeElement && document.activeElement.value === want, text);
}

// For each pace: `field` given the keyboard (by `enter` when given, else its focus), emptied with
// Control+A and Backspace, `typed` typed in, and read back from the field that has the keyboard;
// `after(text, delay)` then checks what the host made of it.
export async function typeAtEachPace(page, name, field, { enter, after } = {}) {
  for (const delay of paces) {
    if (enter) await enter(delay);
    else await field.focus();
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Backspace');
    await page.keyboard.type(typed, { delay });
    const arrived = await focusedHolds(page, typed).then(() => true, () => false);
    if (!arrived) assert.equal(await field.inputValue(), typed, name + ' at ' + delay + ' ms a key');
    if (after) await after(typed, delay);
  }
}

// Counts from now on the changes of the page around the element that has the keyboard (not of that
// element itself): `changesSeen` tells how many there were.
export function watchChanges(page) {
  return page.evaluate(() => {
    if (window.vxChangesWatch) window.vxChangesWatch.disconnect();
    window.vxChanges = 0;
    window.vxChangesWatch = new MutationObserver((records) => {
      window.vxChanges += records.filter((each) => !each.target.contains(document.activeElement)).length;
    });
    window.vxChangesWatch.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  });
}

export function changesSeen(page) {
  return page.evaluate(() => window.vxChanges);
}

// A Claude thread, "Streaming answer", in a git project, for a typing test to type beside while
// its reply streams: the folders and plug-ins the workbench needs and fake-claude on the path
// (`env` for `bench.start`). `stream()` appends a line of the reply to the transcript every 40 ms
// until `stop()`; `streamed` counts the lines.
export function streamingThread(bench) {
  const project = bench.folder('project');
  fs.mkdirSync(path.join(project, '.git'));
  const claude = bench.folder('claude');
  const transcripts = path.join(claude, 'projects', project.replace(/[^A-Za-z0-9]/g, '-'));
  fs.mkdirSync(transcripts, { recursive: true });
  const transcript = path.join(transcripts, '7a1d2b3c-1111-4222-8333-944445555666.jsonl');
  const record = (value) => JSON.stringify({ cwd: project, ...value }) + '\n';
  fs.writeFileSync(transcript, record({ type: 'user', promptSource: 'typed', message: { role: 'user', content: 'Stream a long answer' } }) +
    record({ type: 'ai-title', aiTitle: 'Streaming answer' }));
  for (const plugin of ['libStrands.so', 'libParley.so', 'libWorkbench.so']) bench.plugin(plugin);
  let timer = null;
  const thread = {
    claude,
    env: bench.fakeClaude(claude),
    streamed: 0,
    stream() {
      timer = setInterval(() => {
        thread.streamed += 1;
        fs.appendFileSync(transcript, record({ type: 'assistant', message: { role: 'assistant',
          content: [{ type: 'text', text: 'Part ' + thread.streamed + ' of the answer.' }] } }));
      }, 40);
    },
    stop() { clearInterval(timer); },
  };
  return thread;
}

// Types `text` as a person's keyboard does: a key pressed for each character, held `delay` ms.
// Playwright knows the keys of a US keyboard only, and would insert the other letters as an input
// method does, which needs a field that has the focus already: those come as the key events of a
// keyboard that has them.
export async function typeOnKeys(page, text, delay) {
  let session = null;
  for (const character of text) {
    if (character.charCodeAt(0) < 128) {
      await page.keyboard.press(character, { delay });
      continue;
    }
    session = session || await page.context().newCDPSession(page);
    await session.send('Input.dispatchKeyEvent', { type: 'keyDown', key: character, text: character, unmodifiedText: character });
    if (delay) await new Promise((resolve) => setTimeout(resolve, delay));
    await session.send('Input.dispatchKeyEvent', { type: 'keyUp', key: character });
  }
  if (session) await session.detach();
}
