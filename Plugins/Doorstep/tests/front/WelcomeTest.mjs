// The first-run welcome in headless Chromium, through the real host with the chat and welcome
// plug-ins on an empty data folder: the page covers the window at the work step, the projects step
// proposes ~/code/* and, after a restart there, comes back with its answer and draft; the check
// finds no Claude Code and shows the install command, finds the fake one once it is in a folder on
// the PATH `vexo` runs with (where threads find it, which the login shell's start-up files do not
// keep) and "Check again" is pressed; the window permissions are said to be not needed on Linux,
// with nothing offered to allow, and the step, taller in the page than the host measures it,
// scrolls by itself to its button; the start step offers the writer's four cards and
// scrolls by itself to the end the page lays out, in two columns of equal width at both sizes, and
// "Write a README" opens a new thread whose composer holds the prompt. The mark at the head of the
// page is a tile painted with a grey gradient, lighter at its top. After a restart no welcome shows. Each stage is put through the layout
// check at 1440×900 and 1100×700, light and dark, and its pictures are kept in VEXO_TEST_OUTPUT.

import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

import { checkLayout } from '../../../../testing/front/layout.mjs';
import { Workbench } from '../../../../testing/front/workbench.mjs';

const bench = new Workbench();
for (const library of ['libParley.so', 'libDoorstep.so']) bench.plugin(library);
const user = bench.folder('user');
fs.mkdirSync(path.join(user, 'code', 'site'), { recursive: true });
const programs = bench.folder('programs');
fs.writeFileSync(path.join(bench.home, 'engine.port'), '4321\n');
await bench.start({ SHELL: '/bin/bash', PATH: programs + ':' + process.env.PATH });

const problems = [];
let page = null;
const sizes = [[1440, 900], [1100, 700]];
// Each stage at both sizes and in both schemes: kept as pictures and put through the layout check.
// `last`: the stage's last line, brought into sight at each size.
const stage = async (name, last) => {
  for (const [width, height] of sizes) {
    await page.setViewportSize({ width, height });
    if (last) {
      // Scrolled down as a person would, until the line is in sight above the footer.
      await page.mouse.move(width / 2, height / 2);
      await page.mouse.wheel(0, 4000);
      await page.waitForFunction(([text, bottom]) => {
        const line = [...document.querySelectorAll('*')].find((node) => node.childElementCount === 0 && node.textContent === text);
        return line && line.getBoundingClientRect().bottom < bottom;
      }, [last, height - 56]);
    }
    for (const scheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme: scheme });
      // The host draws the page again in the scheme: its text turns light on dark, dark on light.
      await page.waitForFunction((dark) => {
        const line = [...document.querySelectorAll('*')]
          .find((node) => node.childElementCount === 0 && node.textContent === 'Which best describes your work?');
        if (!line) return false;
        const [red, green, blue] = getComputedStyle(line).color.match(/\d+/g).map(Number);
        return (red + green + blue > 384) === dark;
      }, scheme === 'dark');
      await bench.shot(page, `${name}-${width}-${scheme}`);
      await checkLayout(page, `${name} at ${width}×${height}, ${scheme}`);
    }
  }
  await page.emulateMedia({ colorScheme: 'light' });
  await page.waitForFunction(() => !matchMedia('(prefers-color-scheme: dark)').matches);
};
const chip = (title) => page.getByRole('button', { name: title, exact: true });
try {
  page = await bench.open(problems);

  await page.getByText('Hey!', { exact: true }).waitFor();
  await page.getByText('Which best describes your work?').waitFor();
  await stage('work');
  // The mark's tile: a vertical ramp from grey 0.22 down to 0.05, as the browser took it.
  const tile = await page.evaluate(() => {
    const painted = [...document.querySelectorAll('.vx-shape')]
      .find((node) => getComputedStyle(node).backgroundImage.startsWith('linear-gradient'));
    if (!painted) return null;
    const box = painted.getBoundingClientRect();
    return { image: getComputedStyle(painted).backgroundImage, x: box.x, y: box.y, width: box.width, height: box.height };
  });
  assert.ok(tile, 'a tile painted with a gradient');
  assert.equal(tile.image, 'linear-gradient(rgb(56, 56, 56) 0%, rgb(13, 13, 13) 100%)');
  assert.deepEqual([tile.width, tile.height], [52, 52]);
  await page.screenshot({ path: path.join(bench.output, 'mark.png'), clip: { x: tile.x - 8, y: tile.y - 8, width: 68, height: 72 } });

  await chip('Writing').click();
  await page.getByText('~/code/*', { exact: true }).waitFor();
  await page.getByText('1 project', { exact: true }).waitFor();
  const draft = page.locator('input[placeholder="~/repos/work/*"]');
  await draft.fill('~/repos/work/*');
  await stage('projects');

  // Quitting half-way: the welcome comes back at the projects step with its answer and draft.
  await bench.restartHost();
  await page.goto(bench.address);
  await page.getByText('~/code/*', { exact: true }).waitFor();
  assert.equal(await page.getByText('Writing', { exact: true }).count(), 1);
  assert.equal(await draft.inputValue(), '~/repos/work/*');
  await draft.fill('');

  await chip('Continue').click();
  await page.getByText('curl -fsSL https://claude.ai/install.sh | bash', { exact: true }).waitFor();
  await stage('check-missing', 'Continue anyway');

  fs.symlinkSync(path.join(bench.bin, 'fake-claude'), path.join(programs, 'claude'));
  await chip('Check again').click();
  await page.getByText(/^Claude Code is installed \(2\.0\.14\)/).waitFor();
  await chip('Continue').click();
  await page.getByText('Screen Recording', { exact: true }).waitFor();
  await page.getByText(/On Linux that needs no permission/).waitFor();
  assert.equal(await page.getByText('Not needed on Linux', { exact: true }).count(), 2);
  assert.equal(await page.getByText(/^Allow/).count(), 0);
  // The permissions step is taller in the page than the host measures it: the conversation still
  // goes by itself to the end the page lays out, its button inside the scroll view and on top there,
  // above the footer, also once the page is drawn again.
  const buttonsInSight = () => page.waitForFunction(() => {
    const buttons = [...document.querySelectorAll('button')]
      .filter((each) => each.offsetParent && each.textContent.trim() === 'Continue');
    return buttons.length === 1 && buttons.every((button) => {
      const box = button.getBoundingClientRect(), view = button.closest('.vx-scroll').getBoundingClientRect();
      const x = box.left + box.width / 2;
      return box.top >= view.top - 0.5 && box.bottom <= view.bottom + 0.5 &&
        button.contains(document.elementFromPoint(x, box.top + 2)) && button.contains(document.elementFromPoint(x, box.bottom - 2));
    });
  });
  for (const [width, height] of sizes) {
    await page.setViewportSize({ width, height });
    await buttonsInSight();
  }
  await stage('grants', 'Not needed on Linux');
  await buttonsInSight();
  await chip('Continue').click();
  await page.getByText('Write a README', { exact: true }).waitFor();
  for (const title of ['Edit a draft', 'Make a small app', 'Explain a codebase'])
    await page.getByText(title, { exact: true }).waitFor();
  // By itself the conversation goes to the end the page lays out, the cards and the last button in
  // sight above the footer.
  await page.waitForFunction((bottom) => {
    const view = [...document.querySelectorAll('.vx-scroll')].find((each) => each.textContent.includes('Start a new thread'));
    const button = [...document.querySelectorAll('button')].find((each) => each.textContent === 'Start a new thread');
    return view && button && view.scrollHeight > view.clientHeight &&
      view.scrollTop >= view.scrollHeight - view.clientHeight - 1 && button.getBoundingClientRect().bottom < bottom;
  }, page.viewportSize().height - 56);
  await stage('start', 'Start a new thread');
  // The four cards stand in two columns of equal width, 10 pt apart, two rows 10 pt apart.
  for (const [width, height] of sizes) {
    await page.setViewportSize({ width, height });
    const cards = await page.evaluate((titles) => titles.map((title) => {
      const text = [...document.querySelectorAll('.vx-text')].find((node) => node.textContent === title);
      const box = text.closest('button').getBoundingClientRect();
      return { left: box.left, right: box.right, top: box.top, bottom: box.bottom };
    }), ['Edit a draft', 'Write a README', 'Make a small app', 'Explain a codebase']);
    const near = (a, b) => Math.abs(a - b) < 1;
    const [first, second, third, fourth] = cards;
    const sideBySide = (a, b) => a.top < b.bottom && b.top < a.bottom;
    assert.ok(sideBySide(first, second) && sideBySide(third, fourth), JSON.stringify(cards));
    assert.ok(near(Math.min(third.top, fourth.top) - Math.max(first.bottom, second.bottom), 10), JSON.stringify(cards));
    assert.ok(near(first.left, third.left) && near(second.left, fourth.left) && near(second.left - first.right, 10), JSON.stringify(cards));
    assert.ok(near(first.right - first.left, second.right - second.left), JSON.stringify(cards));
  }

  // The welcome gives way to a new thread whose composer holds the prompt.
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.getByText('Write a README', { exact: true }).click();
  await page.getByText('Hey!', { exact: true }).waitFor({ state: 'detached' });
  const prompt = "Write a README for this project: what it is, how to run it, and how it's organised.";
  await page.waitForFunction((text) => [...document.querySelectorAll('textarea,input')].some((field) => field.value === text), prompt);
  await bench.shot(page, 'first-thread');
  // Up to here no patch failed to apply. The restarts reconnect the page, and messages of the page
  // that was cut off are dropped then, so drops are no fault of this test's.
  assert.deepEqual(bench.logged(['front.resync']), []);

  await bench.restartHost();
  await page.goto(bench.address);
  await page.getByRole('button', { name: 'Write a README' }).waitFor({ state: 'detached' });
  await page.waitForFunction(() => document.body.innerText.length > 0);
  assert.equal(await page.getByText('Hey!', { exact: true }).count(), 0);
  assert.deepEqual(problems, []);
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  await bench.stop();
}
