// The prompt library window in headless Chromium, through the host's web front: the default
// library is a git working copy holding global instructions, a prompt with front matter and a
// sectioned prompt. The window's page shows the sections, the banner of the global instructions,
// a prompt coloured as Markdown (the heading bold in yellow, the front matter dimmed) with typing
// saved to its file, the commit sheet and the libraries sheet. The command opens the window's page
// itself, and closing that page closes the window. The commit sheet keeps its own width and the
// repository menu's items stand each on one line. Each view passes the layout check at 1440×900 and
// 1100×700, and screenshots are kept for a person to judge.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { checkLayout } from '../../../../testing/front/layout.mjs';
import { collectErrors, giveUp, Workbench } from '../../../../testing/front/workbench.mjs';

const bench = new Workbench();
bench.plugin('libCuebook.so');
const user = bench.folder('user');
const library = path.join(bench.home, 'Plugins', 'prompts', 'Prompts');

function git(...args) {
  const run = spawnSync('git', args, { cwd: library, encoding: 'utf8',
    env: { ...process.env, HOME: user, GIT_AUTHOR_NAME: 'Ada', GIT_AUTHOR_EMAIL: 'ada@example.invalid',
      GIT_COMMITTER_NAME: 'Ada', GIT_COMMITTER_EMAIL: 'ada@example.invalid' } });
  assert.equal(run.status, 0, run.stderr);
}

const files = {
  'global/AGENTS.md': '# House rules\n\nAnswer briefly and name the files you change.\n',
  'weekly-review.md': '---\nauthor: ada\n---\n# Weekly Review\n\nList what **shipped** and what is `blocked`.\n',
  'code-review/security.md': '# Security pass\n\nCheck every input that reaches a shell.\n',
};
for (const [name, text] of Object.entries(files)) {
  fs.mkdirSync(path.dirname(path.join(library, name)), { recursive: true });
  fs.writeFileSync(path.join(library, name), text);
}
git('init', '-q', '-b', 'main');
git('add', '.');
git('commit', '-q', '-m', 'First prompts');
fs.appendFileSync(path.join(library, 'code-review', 'security.md'), 'And every path.\n');

// Waits until the file's text passes the test; fails after the give-up time.
async function saved(file, test) {
  const started = Date.now();
  while (!test(fs.readFileSync(file, 'utf8'))) {
    assert.ok(Date.now() - started < giveUp, 'never saved: ' + fs.readFileSync(file, 'utf8'));
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// Each size passes the layout check and is kept as a screenshot; with `schemes`, in each of them,
// once the host has drawn the page again in it (a title's text light on dark, dark on light).
async function views(page, name, schemes = ['light']) {
  for (const [width, height] of [[1440, 900], [1100, 700]]) {
    await page.setViewportSize({ width, height });
    for (const scheme of schemes) {
      await page.emulateMedia({ colorScheme: scheme });
      await page.waitForFunction((dark) => {
        const title = [...document.querySelectorAll('*')]
          .find((node) => node.childElementCount === 0 && node.textContent === 'Claude Code');
        if (!title) return true;
        const [red, green, blue] = getComputedStyle(title).color.match(/\d+/g).map(Number);
        return (red + green + blue > 384) === dark;
      }, scheme === 'dark');
      await checkLayout(page, `${name} at ${width}×${height}, ${scheme}`);
      await bench.shot(page, schemes.length > 1 ? `${name}-${width}-${scheme}` : `${name}-${width}`);
    }
  }
  await page.emulateMedia({ colorScheme: 'light' });
}

let page = null;
try {
  await bench.start({ HOME: user });
  const problems = [];
  page = await bench.open(problems, { viewport: { width: 1440, height: 900 } });
  await page.getByText('No tabs are open', { exact: true }).waitFor();

  await page.keyboard.press('Control+Shift+P');
  await page.locator('input[placeholder="Type a command"]').waitFor();
  await page.keyboard.type('prompt library');
  await page.getByRole('group', { name: 'Command Palette' }).getByText('Prompt Library', { exact: true }).first().waitFor();
  // The command opens the window on a page of its own.
  const opening = page.context().waitForEvent('page');
  await page.keyboard.press('Enter');
  const shown = await opening;
  shown.setDefaultTimeout(giveUp);
  collectErrors(shown, problems);
  assert.match(new URL(shown.url()).pathname, /^\/window\//);
  const link = page.getByRole('navigation', { name: 'Windows' }).getByRole('link', { name: 'Prompt Library' });

  // The global instructions come first, with their banner.
  await shown.getByText('Global', { exact: true }).waitFor();
  await shown.getByText('Code Review', { exact: true }).last().waitFor();
  await shown.getByText('Local \u00b7 global/AGENTS.md \u00b7 loaded by every session on this computer', { exact: true }).waitFor();
  await shown.getByText('no ~/.claude/CLAUDE.md', { exact: true }).waitFor();
  await views(shown, 'prompts-global', ['light', 'dark']);
  // The dividers below the header and the banner, and above the sidebar's footer, span their columns.
  const dividers = await shown.evaluate(() => [...document.querySelectorAll('hr.vx-divider')]
    .filter((line) => !line.closest('[role="menu"]')).map((line) => Math.round(line.getBoundingClientRect().width)));
  assert.ok(dividers.length === 3 && dividers.every((width) => width >= 200), 'dividers: ' + dividers);

  // A prompt coloured as Markdown; typing lands where the caret is and is saved.
  await shown.getByText('Weekly Review', { exact: true }).first().click();
  await shown.getByText('Local \u00b7 weekly-review.md', { exact: true }).waitFor();
  const editor = shown.locator('.vx-editable:visible').last();
  await editor.waitFor();
  const looks = await shown.evaluate(() => {
    const runs = [...document.querySelectorAll('.vx-editable span, .vx-editable')];
    const of = (text) => runs.filter((node) => node.children.length === 0 && node.textContent.includes(text))
      .map((node) => { const style = getComputedStyle(node); return { color: style.color, weight: style.fontWeight, opacity: style.opacity }; })[0];
    return { heading: of('# Weekly Review'), front: of('author: ada'), plain: of('List what') };
  });
  assert.ok(looks.heading && Number(looks.heading.weight) >= 600, 'the heading is bold: ' + JSON.stringify(looks));
  assert.notEqual(looks.heading.color, looks.plain?.color, 'the heading has a colour of its own');
  assert.notEqual(looks.front?.color, looks.plain?.color, 'the front matter is dimmed');
  await editor.click();
  await shown.keyboard.press('Control+End');
  await shown.keyboard.type('Then plan the next week.', { delay: 40 });
  await saved(path.join(library, 'weekly-review.md'), (text) => text.endsWith('Then plan the next week.'));
  await views(shown, 'prompts-editor');

  // The repository menu opens the commit sheet with the suggested message.
  await shown.locator('summary.vx-menu-title[aria-label="Repository"]').click();
  await shown.getByRole('menu', { name: 'Repository' }).getByText('Commit and Push\u2026', { exact: true }).click();
  await shown.getByText('Commit and push Local', { exact: true }).waitFor();
  await views(shown, 'prompts-commit-sheet');
  // The sheet has its own width, whatever the window's: its field and buttons, not the window's.
  for (const [width, height] of [[1440, 900], [1100, 700]]) {
    await shown.setViewportSize({ width, height });
    const sheetWidth = await shown.evaluate(() => document.querySelector('[role="dialog"]').getBoundingClientRect().width);
    assert.ok(sheetWidth >= 380 && sheetWidth < 520, `the commit sheet is ${sheetWidth} wide at ${width}`);
  }
  await shown.keyboard.press('Escape');
  await shown.getByText('Commit and push Local', { exact: true }).waitFor({ state: 'detached' });

  // The repository menu's items stand each on one line.
  for (const [width, height] of [[1440, 900], [1100, 700]]) {
    await shown.setViewportSize({ width, height });
    await shown.locator('summary.vx-menu-title[aria-label="Repository"]').click();
    const menu = shown.getByRole('menu', { name: 'Repository' });
    await menu.getByText('Reveal in File Manager', { exact: true }).waitFor();
    const wrapped = await menu.evaluate((items) => [...items.querySelectorAll('.vx-text')].filter((text) =>
      text.getBoundingClientRect().height > 1.5 * parseFloat(getComputedStyle(text).lineHeight)).map((text) => text.textContent));
    assert.deepEqual(wrapped, [], `menu items wrap at ${width}`);
    await checkLayout(shown, `the repository menu at ${width}×${height}`);
    await bench.shot(shown, `prompts-repository-menu-${width}`);
    await shown.keyboard.press('Escape');
    await menu.waitFor({ state: 'hidden' });
  }

  // Libraries are managed in a sheet of this window, not in the other page's settings.
  await shown.locator('summary.vx-menu-title[aria-label="Library"]').click();
  await shown.getByRole('menu', { name: 'Library' }).getByText('Manage Libraries\u2026', { exact: true }).click();
  const sheet = shown.getByRole('dialog', { name: 'Libraries' });
  await sheet.getByText('Clone a Repo', { exact: true }).waitFor();
  await sheet.getByText('Add Folder\u2026', { exact: true }).waitFor();
  await views(shown, 'prompts-libraries-sheet');
  assert.equal(await page.getByRole('group', { name: 'Settings' }).count(), 0, 'the main page opened no settings');
  await sheet.getByRole('button', { name: 'Done', exact: true }).click();
  await sheet.waitFor({ state: 'detached' });

  // Closing the window's page closes the window: the main page's link to it goes.
  await link.waitFor();
  await shown.close();
  await link.waitFor({ state: 'detached' });

  const logs = path.join(bench.root, 'state', 'VEXO');
  const lines = fs.readdirSync(logs).filter((name) => /\.(jsonl|log)$/.test(name))
    .flatMap((name) => fs.readFileSync(path.join(logs, name), 'utf8').split('\n'));
  assert.deepEqual(lines.filter((line) => /front\.resync|front\.message\.dropped/.test(line)), []);
  assert.deepEqual(problems, []);
  console.log('the prompt library window shows its sections, banner, coloured editor and commit sheet in the browser');
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  await bench.stop();
}
