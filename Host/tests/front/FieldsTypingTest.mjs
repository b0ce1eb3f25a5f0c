// Typing at a person's pace into the fields the typing test leaves out, while another thread's reply
// streams in (its sidebar row and the page redrawn the whole time): the Settings fields of the
// General and Shown Projects panes, the main window's new-thread composer, and the field of a
// waiting agent's card, which keeps its text and takes the keyboard again after a reload, and whose
// Return sends the answer to the agent. Chromium is Debian's; nothing is downloaded.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { changesSeen, focusedHolds, streamingThread, typeAtEachPace, typed, watchChanges } from '../../../testing/front/typing.mjs';
import { giveUp, Workbench } from '../../../testing/front/workbench.mjs';

const bench = new Workbench();
const thread = streamingThread(bench);

await bench.start(thread.env);
const problems = [];
let page = null;
// The reply that streams in while the person types: a line of the transcript every 40 ms.
thread.stream();
// Each field is typed into while the page changes around it: the lines streamed meanwhile.
const whileStreaming = async (name, typing) => {
  const before = thread.streamed;
  await watchChanges(page);
  await typing();
  assert.ok(thread.streamed - before > 10, name + ': the reply streamed while the person typed');
  assert.ok(await changesSeen(page) > 10, name + ': the page changed while the person typed');
};
try {
  page = await bench.open(problems);
  // The streaming thread's page, under the dialogs.
  await page.getByText('Stream a long answer').first().click();
  await page.getByText(/Part \d+ of the answer/).first().waitFor();

  // Settings: the program of the agents, and the filter of the shown projects.
  await page.keyboard.press('Control+Comma');
  const settings = page.getByRole('group', { name: 'Settings' });
  await settings.waitFor();
  await settings.getByText('General', { exact: true }).click();
  const program = settings.locator('input[placeholder="claude (found on the search path)"]');
  await whileStreaming('the program', () => typeAtEachPace(page, 'the program of the agents', program));
  // What the host kept is the field's text when the pane is drawn anew.
  await settings.getByText('Shown Projects', { exact: true }).click();
  const filter = settings.locator('input[aria-label="Filter"]');
  await whileStreaming('the filter', () => typeAtEachPace(page, 'the filter of the shown projects', filter));
  await bench.shot(page, 'typed-filter');
  await settings.getByText('General', { exact: true }).click();
  assert.equal(await program.inputValue(), typed);
  await program.focus();
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Backspace');
  await focusedHolds(page, '');
  await page.keyboard.press('Escape');
  await settings.waitFor({ state: 'detached' });

  // The main window's new-thread composer.
  const composer = await bench.newThread(page);
  await whileStreaming('the new-thread composer', () => typeAtEachPace(page, 'the new-thread composer', composer));
  await bench.shot(page, 'typed-new-thread');

  // A waiting agent's field: the agent asks before it runs a command, and is told what to do instead.
  await composer.focus();
  await page.keyboard.press('Control+A');
  await page.keyboard.press('Backspace');
  await page.keyboard.type('run: echo asked');
  await focusedHolds(page, 'run: echo asked');
  await page.keyboard.press('Enter');
  const amend = page.getByText('No, and tell Claude what to do differently', { exact: true }).first();
  await amend.waitFor({ timeout: giveUp });
  await amend.click();
  const instead = page.locator('input[placeholder="What should Claude do instead?"]');
  await instead.waitFor();
  // The field comes with the keyboard, and keeps it through the updates that follow.
  await page.waitForFunction(() => document.activeElement.matches('input[placeholder="What should Claude do instead?"]'));
  await whileStreaming('the waiting card', () => typeAtEachPace(page, 'the waiting card\'s field', instead));
  await bench.shot(page, 'typed-waiting-card');

  // After a reload the field is there with its text and the keyboard.
  await page.reload();
  await page.waitForFunction((want) => document.activeElement.matches('input[placeholder="What should Claude do instead?"]') &&
    document.activeElement.value === want, typed);
  // Return sends it: the agent takes the instruction as typed (its transcript says so) and answers.
  await page.keyboard.press('Enter');
  await page.getByText(/^Understood: /).first().waitFor({ timeout: giveUp });
  const answered = fs.readdirSync(path.join(thread.claude, 'projects'), { recursive: true }).filter((name) => name.endsWith('.jsonl'))
    .some((name) => fs.readFileSync(path.join(thread.claude, 'projects', name), 'utf8').includes(JSON.stringify('Understood: ' + typed)));
  assert.ok(answered, 'the agent was told what was typed');
  await instead.waitFor({ state: 'detached' });
  await bench.shot(page, 'answered');

  assert.deepEqual(problems, []);
  console.log('every key typed arrived, in order; streamed ' + thread.streamed + ' lines meanwhile');
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  thread.stop();
  await bench.stop();
}
