// Artifacts in headless Chromium, on the real host with the workbench, chat, threads and artifacts
// plug-ins, the fake Claude and a project the test makes, signed in (as `vexo sign-in` keeps a
// token) to the fake Forgely run as a program of its own. A thread is started from the composer;
// a folder and a Markdown note are published from it through "Publish File as Artifact…" and its
// open panel, and each published page opens at an address that serves it; the right sidebar's
// Artifacts section lists both beside the thread; the gallery shows their thumbnails (drawn by the
// host's own web engine) in cards and rows, whose menu lies over the rows below, searches, and asks
// before deleting; the list's details start at one x, the search field fills its capsule and the
// panel's relative dates move on by themselves. The gallery is shown in every style, light and dark. Each view is put through the layout check at 1440×900
// and 1100×700 and kept as a screenshot in VEXO_TEST_OUTPUT. Chromium is Debian's; nothing is
// downloaded.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { startForgely } from '../../../testing/front/forgely.mjs';
import { checkLayout } from '../../../testing/front/layout.mjs';
import { everyLook, styleLibraries } from '../../../testing/front/looks.mjs';
import { giveUp, Workbench } from '../../../testing/front/workbench.mjs';

const bench = new Workbench();
for (const library of ['libWorkbench.so', 'libParley.so', 'libStrands.so', 'libExhibit.so', ...styleLibraries]) bench.plugin(library);
const token = 'fgt_artifacts_s3cret';

const forgely = await startForgely(bench, 'ada');
const { origin, control } = forgely;

// A project the thread works in, and what it publishes: a site whose page is taller than a
// thumbnail (its coloured top must show), and a note.
const user = bench.folder('user');
const repository = path.join(user, 'code', 'quarterly');
fs.mkdirSync(repository, { recursive: true });
const git = (...args) => {
  const ran = spawnSync('git', ['-c', 'user.name=Ada', '-c', 'user.email=ada@example.com', '-c', 'init.defaultBranch=main', ...args],
    { cwd: repository, encoding: 'utf8' });
  assert.equal(ran.status, 0, ran.stderr);
};
git('init', '-q');
fs.writeFileSync(path.join(repository, 'README.md'), 'Quarterly figures\n');
git('add', '.');
git('commit', '-q', '-m', 'Start');
const site = path.join(user, 'site');
fs.mkdirSync(path.join(site, 'styles'), { recursive: true });
fs.writeFileSync(path.join(site, 'index.html'), '<!doctype html><link rel="stylesheet" href="styles/site.css">' +
  '<header>Quarterly Report</header><main>' + '<p>Revenue grew in every region.</p>'.repeat(60) + '</main>');
fs.writeFileSync(path.join(site, 'styles', 'site.css'),
  'body{margin:0;font-family:sans-serif}header{background:#1f6feb;color:white;font-size:64px;padding:40px}main{padding:20px}');
fs.writeFileSync(path.join(user, 'notes.md'), '# Launch notes\n\n- Ship the report\n- Thank the team\n');

// The agent is the fake Claude, found on PATH. No plug-in here shows preview tabs, so a published
// page opens in the default application: a recording `xdg-open` stands in for the desktop.
const programs = bench.folder('programs');
fs.symlinkSync(path.join(bench.bin, 'fake-claude'), path.join(programs, 'claude'));
const opened = path.join(bench.root, 'opened.txt');
fs.writeFileSync(path.join(programs, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
const openedPages = () => (fs.existsSync(opened) ? fs.readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []);
const claude = path.join(user, '.claude');
// The port file stands for an engine's (none runs).
fs.writeFileSync(path.join(bench.home, 'engine.port'), '4321\n');

const settings = path.join(bench.home, 'Settings');
fs.mkdirSync(settings, { recursive: true });
fs.writeFileSync(path.join(settings, 'vexo.json'),
  JSON.stringify({ 'vexo.forgely.api': origin, 'vexo.projects.patterns': path.join(user, 'code') + '/*' }));
const environment = { VEXO_HOME: bench.home, XDG_DATA_HOME: bench.folder('data'), XDG_STATE_HOME: bench.folder('state'),
  XDG_RUNTIME_DIR: bench.folder('run'), HOME: user, ASAN_OPTIONS: 'detect_leaks=0' };

const until = async (what, condition) => {
  for (let waited = 0; !(await condition()); waited += 200) {
    assert.ok(waited < giveUp, what);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
};

const problems = [];
let page = null;
try {
  await control('POST', 'tokens', { token });
  const signIn = spawnSync(path.join(bench.bin, 'vexo'), ['--plugins', bench.plugins, 'sign-in'],
    { input: token + '\n', encoding: 'utf8', timeout: giveUp, env: { ...process.env, ...environment } });
  assert.equal(signIn.status, 0, signIn.stderr);

  await bench.start({ HOME: user, CLAUDE_CONFIG_DIR: claude, PATH: programs + ':' + process.env.PATH });
  page = await bench.open(problems, { viewport: { width: 1440, height: 900 } });

  const palette = async (typed, title) => {
    await page.keyboard.press('Control+Shift+P');
    const field = page.locator('input[placeholder="Type a command"]');
    await field.click();
    await page.keyboard.type(typed);
    await page.waitForFunction((text) => document.querySelector('input[placeholder="Type a command"]')?.value === text, typed);
    await page.getByRole('group', { name: 'Command Palette' }).getByText(title, { exact: true }).first().waitFor();
    await page.keyboard.press('Enter');
  };
  const checked = async (name) => {
    const { width } = page.viewportSize();
    await checkLayout(page, name + ' at ' + width);
    await bench.shot(page, name + '-' + width);
  };

  // A thread in the project, started from the composer.
  await page.locator('[aria-label="Projects"][role="tab"]').click();
  await page.getByText('quarterly', { exact: true }).first().click();
  const composer = await bench.newThread(page);
  await composer.click();
  await page.keyboard.type('Write the quarterly report');
  await page.waitForFunction(() => [...document.querySelectorAll('textarea.vx-editable')].some((shown) => shown.value.startsWith('Write the')));
  await page.keyboard.press('Enter');
  const invocations = path.join(claude, 'fake-claude', 'invocations.jsonl');
  await until('the agent never started', () => fs.existsSync(invocations));

  // Publishes what the open panel chooses from the home folder: a folder as the folder shown, a
  // file as the row picked.
  const publish = async (folder, file) => {
    await palette('publish file', 'Publish File as Artifact\u2026');
    // The sheet the chooser opens in carries its title, without the ellipsis of the command.
    const chooser = page.getByRole('dialog', { name: 'Publish File as Artifact', exact: true });
    await chooser.getByText('Publish File as Artifact', { exact: true }).waitFor();
    await chooser.getByText('Choose an HTML file, or a folder with an index.html, to publish.', { exact: true }).waitFor();
    await page.waitForFunction((home) => document.body.innerText.includes(home), user);
    if (!folder) {
      for (const [width, height] of [[1440, 900], [1100, 700]]) {
        await page.setViewportSize({ width, height });
        await checked('publish-chooser');
      }
      await page.setViewportSize({ width: 1440, height: 900 });
    }
    if (folder) {
      await chooser.getByText(folder, { exact: true }).click();
      await chooser.getByText('index.html', { exact: true }).waitFor();
    } else {
      await chooser.getByText(file, { exact: true }).click();
    }
    await chooser.getByRole('button', { name: 'Publish', exact: true }).click();
    await chooser.getByText('Publish File as Artifact', { exact: true }).waitFor({ state: 'detached' });
  };
  // Each published page opens as soon as it is up.
  const preview = new RegExp('^' + origin + '/previews/ada/artifacts/');
  await publish('site');
  await until('the site never opened', () => openedPages().some((address) => preview.test(address) && address.includes('/site-')));
  await publish(null, 'notes.md');
  await until('the note never opened', () => openedPages().some((address) => preview.test(address) && address.includes('/notes-')));
  const uploads = (await control('GET', 'requests')).filter((request) => request.method === 'POST' && /deployments$/.test(request.path));
  assert.equal(uploads.length, 2);
  // Each address opened is served: the site's page, and the note itself.
  for (const [part, text] of [['/site-', 'Quarterly Report'], ['/notes-', '# Launch notes']]) {
    const address = openedPages().find((each) => each.includes(part));
    const answer = await fetch(address);
    assert.equal(answer.status, 200, address);
    assert.ok((await answer.text()).includes(text), address);
  }

  // Beside the thread: the right sidebar's section lists both, the newest first.
  const section = page.getByText(/^Revision 1 \u00B7 /);
  if (!(await section.count())) await page.getByRole('button', { name: 'Toggle Right Sidebar', exact: true }).click();
  await until('both rows never showed', async () => (await section.count()) === 2);
  const top = async (name) => (await page.getByText(name, { exact: true }).first().boundingBox()).y;
  assert.ok(await top('notes') < await top('site'), 'the newest first');

  const cards = () => page.locator('[aria-label^="site, "], [aria-label^="notes, "]');
  for (const size of [{ width: 1440, height: 900 }, { width: 1100, height: 700 }]) {
    await page.setViewportSize(size);
    await page.getByText(/^Revision 1 \u00B7 /).first().waitFor();
    await checked('panel');

    // The gallery as cards: both thumbnails drawn, pictures from their tops.
    await page.locator('[aria-label="Artifacts"][role="tab"]').click();
    await page.locator('[aria-label^="site, "] .vx-img').first().waitFor();
    await page.locator('[aria-label^="notes, "] .vx-img').first().waitFor();
    assert.equal(await cards().count(), 2);
    await checked('gallery-grid');
    await everyLook(bench, page, 'gallery-grid');

    // As rows, then back.
    await page.getByRole('button', { name: 'Show as List', exact: true }).click();
    await page.getByRole('button', { name: 'Show as Grid', exact: true }).waitFor();
    await page.locator('.vx-img').nth(1).waitFor();
    await checked('gallery-list');
    // The rows' details start at one x, whatever the names beside them.
    const details = await page.evaluate(() => [...document.querySelectorAll('.vx-text')]
      .filter((text) => text.offsetParent && text.textContent.startsWith('Made '))
      .map((text) => Math.round(text.getBoundingClientRect().left)));
    assert.ok(details.length === 2 && details[0] === details[1], 'the details start at ' + details);
    // A row's menu is drawn over the rows below it: its item takes the click, and opens no row.
    const before = openedPages().length;
    const copy = page.getByText('Copy Link', { exact: true }).locator('visible=true');
    const rowBox = await page.locator('.vx-img').first().boundingBox();
    await page.mouse.click(rowBox.x + rowBox.width / 2, rowBox.y + rowBox.height / 2, { button: 'right' });
    await copy.waitFor();
    await checked('gallery-list-menu');
    const box = await copy.boundingBox();
    assert.ok(await page.evaluate(([x, y]) => !!document.elementFromPoint(x, y)?.closest('.vx-context-menu'),
      [box.x + box.width / 2, box.y + box.height / 2]), 'the menu is the topmost where its items are');
    await copy.click();
    await copy.waitFor({ state: 'hidden' });
    assert.equal(openedPages().length, before, 'no row behind the menu opened');
    await page.getByRole('button', { name: 'Show as Grid', exact: true }).click();
    await page.getByRole('button', { name: 'Show as List', exact: true }).waitFor();

    // A search keeps what matches and says when nothing does.
    // The gallery's own search button, on the row of its layout button (the window has one too);
    // a cleared search keeps its field open.
    const field = page.locator('input[placeholder="Search"]').last();
    if (!(await field.count())) {
      const row = (await page.getByRole('button', { name: 'Show as List', exact: true }).boundingBox()).y;
      const searches = await page.getByRole('button', { name: 'Search', exact: true }).all();
      const boxes = await Promise.all(searches.map((button) => button.boundingBox()));
      await searches[boxes.findIndex((box) => box && Math.abs(box.y - row) < 8)].click();
    }
    await field.waitFor();
    // The empty field takes the capsule's width, past its magnifier to the capsule's padding.
    const room = await field.evaluate((input) => {
      let capsule = input.parentElement;
      while (capsule && !capsule.querySelector(':scope > .vx-layer.vx-behind')) capsule = capsule.parentElement;
      const box = input.getBoundingClientRect(), around = capsule.getBoundingClientRect();
      return { field: box.right, capsule: around.right, width: around.width };
    });
    assert.ok(room.width >= 100 && room.capsule - room.field <= 12, 'the search field ends short of its capsule: ' + JSON.stringify(room));
    await field.fill('note');
    await until('the search kept the site', async () => (await page.locator('[aria-label^="site, "]').count()) === 0);
    await page.locator('[aria-label^="notes, "]').first().waitFor();
    await checked('gallery-search');
    await field.fill('nothing like it');
    await page.getByText('Nothing matches \u201cnothing like it\u201d', { exact: true }).waitFor();
    await page.getByRole('button', { name: 'Clear Search', exact: true }).click();
    await until('the cleared search left cards out', async () => (await cards().count()) === 2);

    // Back beside the thread for the next size.
    await page.locator('[aria-label="Stage"][role="tab"]').click();
    await page.getByText('Echo: Write the quarterly report', { exact: true }).first().waitFor();
  }

  // The panel's relative dates move on with the clock while nothing else changes.
  const revisionLine = () => page.evaluate(() => [...document.querySelectorAll('.vx-text')]
    .filter((text) => text.offsetParent && text.textContent.startsWith('Revision 1 \u00B7 ')).map((text) => text.textContent).join('|'));
  await page.getByText(/^Revision 1 \u00B7 /).first().waitFor();
  const earlier = await revisionLine();
  await page.waitForFunction((before) => [...document.querySelectorAll('.vx-text')]
    .filter((text) => text.offsetParent && text.textContent.startsWith('Revision 1 \u00B7 ')).map((text) => text.textContent).join('|') !== before,
  earlier, { timeout: 90000 });
  assert.match(await revisionLine(), /\d+ (seconds?|minutes?) ago/);

  // Deleting asks first; Cancel keeps the card, Delete removes it and leaves the other.
  await page.locator('[aria-label="Artifacts"][role="tab"]').click();
  const card = page.locator('[aria-label^="site, "]').first();
  // The card is drawn anew as its "Made … ago" changes, which may replace it while it is scrolled to
  // or close a menu just opened: the menu is opened again until its item is chosen.
  const chooseDelete = async () => {
    const item = page.getByText('Delete\u2026', { exact: true }).locator('visible=true');
    for (let tries = 1; ; ++tries) {
      try {
        await card.scrollIntoViewIfNeeded({ timeout: 2000 });
        await card.click({ button: 'right', timeout: 2000 });
        await item.click({ timeout: 2000 });
        return;
      } catch (error) {
        assert.ok(tries < 30, 'the menu never stayed open: ' + error.message);
      }
    }
  };
  await chooseDelete();
  const question = page.getByRole('group', { name: 'Delete \u201csite\u201d?', exact: true });
  await question.waitFor();
  await question.getByText(/Its published link keeps working/).waitFor();
  await checked('delete-question');
  await question.getByRole('button', { name: 'Cancel', exact: true }).click();
  await question.waitFor({ state: 'detached' });
  assert.equal(await cards().count(), 2, 'Cancel keeps it');
  await chooseDelete();
  await question.getByRole('button', { name: 'Delete', exact: true }).click();
  await until('the deleted card stayed', async () => (await page.locator('[aria-label^="site, "]').count()) === 0);
  assert.equal(await page.locator('[aria-label^="notes, "]').count(), 1);

  const logs = path.join(bench.root, 'state', 'VEXO');
  const lines = fs.readdirSync(logs).filter((name) => /\.(jsonl|log)$/.test(name))
    .flatMap((name) => fs.readFileSync(path.join(logs, name), 'utf8').split('\n'));
  assert.deepEqual(lines.filter((line) => /front\.resync|front\.message\.dropped/.test(line)), []);
  assert.deepEqual(problems, []);
  console.log('published artifacts show beside their thread and in the gallery, which searches and asks before deleting');
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  await bench.stop();
  await forgely.stop();
}
