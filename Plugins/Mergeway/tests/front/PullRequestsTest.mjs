// The pull-request section and the lane pane in headless Chromium, through the host's web front:
// the project "app" has a GitHub origin and a lane worktree; `gh` on the login shell's PATH answers
// with three open pull requests (a draft on the lane's branch with checks running, one approved
// with an avatar served on loopback, one from a deleted account); `lane` beside it answers its
// version and writes its protocol. The project page shows the rows with their avatars, badge,
// checks, reviews and lane chip, which stand apart and inside the card also at 1100×700 with both
// sidebars open (a long title cut with an ellipsis); the settings show lane's state. Each view
// passes the layout check at 1440×900 and 1100×700, and screenshots are kept for a person to judge.

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import { checkLayout } from '../../../../testing/front/layout.mjs';
import { png } from '../../../../testing/front/png.mjs';
import { Workbench } from '../../../../testing/front/workbench.mjs';

// A 40×40 PNG, as GitHub serves an avatar at size 40.
const avatarPng = () => png(40, 40, (x, y) => (x + y < 40 ? [46, 139, 87] : [250, 200, 60]));

const avatars = http.createServer((request, response) => {
  if (request.url.startsWith('/u/ada')) {
    response.writeHead(200, { 'Content-Type': 'image/png' });
    response.end(avatarPng());
  } else {
    response.writeHead(404);
    response.end();
  }
});
await new Promise((resolve) => avatars.listen(0, '127.0.0.1', resolve));
const avatarOrigin = `http://127.0.0.1:${avatars.address().port}`;

const bench = new Workbench();
for (const plugin of ['libWorkbench.so', 'libMergeway.so', 'libCauseway.so']) bench.plugin(plugin);
const user = bench.folder('user');
const bin = bench.folder('bin');

function git(folder, ...args) {
  const run = spawnSync('git', args, { cwd: folder, encoding: 'utf8',
    env: { ...process.env, HOME: user, GIT_AUTHOR_NAME: 'Ada', GIT_AUTHOR_EMAIL: 'ada@example.invalid',
      GIT_COMMITTER_NAME: 'Ada', GIT_COMMITTER_EMAIL: 'ada@example.invalid' } });
  assert.equal(run.status, 0, run.stderr);
}

// The project: a repository with a GitHub origin and one lane on the branch of the draft.
const app = path.join(user, 'code', 'app');
fs.mkdirSync(app, { recursive: true });
git(app, 'init', '-q', '-b', 'main');
git(app, 'remote', 'add', 'origin', 'git@github.com:acme/app.git');
git(app, 'commit', '-q', '--allow-empty', '-m', 'First');
git(app, 'worktree', 'add', '-q', '-b', 'fix-login-redirect', '.lane/trees/login-redirect');

const now = Date.now();
const minutesAgo = (minutes) => new Date(now - minutes * 60000).toISOString().replace(/\.\d+Z$/, 'Z');
const reply = { data: { repository: { pullRequests: { totalCount: 12, nodes: [
  { number: 42, title: 'Fix the login redirect after a session expires', url: 'https://github.com/acme/app/pull/42',
    isDraft: true, updatedAt: minutesAgo(0), headRefName: 'fix-login-redirect', isCrossRepository: false,
    reviewDecision: 'REVIEW_REQUIRED', author: { login: 'ada', avatarUrl: `${avatarOrigin}/u/ada?s=40` },
    commits: { nodes: [{ commit: { statusCheckRollup: { state: 'PENDING' } } }] } },
  { number: 41, title: 'Speed up the build', url: 'https://github.com/acme/app/pull/41',
    isDraft: false, updatedAt: minutesAgo(90), headRefName: 'faster-build', isCrossRepository: false,
    reviewDecision: 'APPROVED', author: { login: 'grace', avatarUrl: `${avatarOrigin}/u/grace?s=40` },
    commits: { nodes: [{ commit: { statusCheckRollup: { state: 'SUCCESS' } } }] } },
  { number: 40, title: 'Update the dependencies', url: 'https://github.com/acme/app/pull/40',
    isDraft: false, updatedAt: minutesAgo(60 * 50), headRefName: 'deps', isCrossRepository: true,
    reviewDecision: 'CHANGES_REQUESTED', author: null,
    commits: { nodes: [{ commit: { statusCheckRollup: { state: 'FAILURE' } } }] } },
] } } } };
fs.writeFileSync(path.join(bin, 'reply.json'), JSON.stringify(reply));
fs.writeFileSync(path.join(bin, 'gh'), `#!/bin/sh\ncat > /dev/null\ncat '${path.join(bin, 'reply.json')}'\n`, { mode: 0o755 });
fs.writeFileSync(path.join(bin, 'lane'), '#!/bin/sh\ncase "$1" in\n  --version) echo "lane 0.9.1" ;;\n' +
  '  init) printf \'<!-- lane:protocol -->\\nOne lane per change.\\n<!-- /lane:protocol -->\\n\' > AGENTS.md ;;\nesac\n',
{ mode: 0o755 });
fs.writeFileSync(path.join(user, '.bash_profile'), `export PATH="${bin}:$PATH"\n`);

const settings = path.join(bench.home, 'Settings');
fs.mkdirSync(settings, { recursive: true });
fs.writeFileSync(path.join(settings, 'vexo.json'), JSON.stringify({ 'vexo.projects.patterns': path.join(user, 'code', '*') }));

// Both sizes: every row's texts stand on one line inside the card, and the chip is whole.
async function checkRows(page, name) {
  await checkLayout(page, name);
  const faults = await page.evaluate(() => {
    const found = [];
    const chip = [...document.querySelectorAll('.vx-text')].find((node) => node.textContent === 'login-redirect');
    if (!chip) found.push('no lane chip');
    else if (chip.scrollWidth > chip.clientWidth + 1) found.push('the lane chip is cut');
    for (const title of ['Fix the login redirect after a session expires', 'Speed up the build', 'Update the dependencies']) {
      const node = [...document.querySelectorAll('.vx-text')].find((text) => text.textContent === title);
      if (!node) found.push(`no row "${title}"`);
    }
    // Two dividers between the three rows, starting under the titles.
    let card = [...document.querySelectorAll('.vx-text')].find((text) => text.textContent === 'Speed up the build');
    while (card && !card.querySelector('hr.vx-divider')) card = card.parentElement;
    const dividers = card ? [...card.querySelectorAll('hr.vx-divider')] : [];
    if (dividers.length !== 2) found.push(`${dividers.length} dividers`);
    // The texts of the first row stand apart: the badge, the chip and the labels never overlap,
    // whether or not a box painted over one hides it.
    const first = ['Fix the login redirect after a session expires', 'Draft', 'login-redirect', '#42 \u00b7 ada \u00b7 just now',
      'Checks running', 'Review required'].map((text) => [...document.querySelectorAll('.vx-text')].find((node) => node.textContent === text))
      .filter(Boolean);
    for (let i = 0; i < first.length; ++i) {
      for (let j = i + 1; j < first.length; ++j) {
        const a = first[i].getBoundingClientRect(), b = first[j].getBoundingClientRect();
        if (Math.min(a.right, b.right) - Math.max(a.left, b.left) > 1 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 1)
          found.push(`"${first[i].textContent}" overlaps "${first[j].textContent}"`);
      }
    }
    // Each title stays inside the card, cut with an ellipsis where it does not fit.
    const edge = card?.getBoundingClientRect().right ?? 0;
    for (const title of ['Fix the login redirect after a session expires', 'Speed up the build', 'Update the dependencies']) {
      const node = [...document.querySelectorAll('.vx-text')].find((text) => text.textContent === title);
      if (!node) continue;
      const box = node.getBoundingClientRect();
      if (box.right > edge + 0.5) found.push(`the title "${title}" runs past the card`);
      if (node.scrollWidth > node.clientWidth + 1 && getComputedStyle(node).textOverflow !== 'ellipsis') found.push(`the title "${title}" is cut with no ellipsis`);
    }
    const left = card?.getBoundingClientRect().left ?? 0;
    for (const hr of dividers) {
      const box = hr.getBoundingClientRect();
      if (Math.abs(box.left - left - 46) > 1.5 || box.width < 100) found.push(`a divider at ${box.left - left}, ${box.width} wide`);
    }
    return found;
  });
  assert.deepEqual(faults, [], name);
}

let page = null;
try {
  await bench.start({ HOME: user, SHELL: '/bin/bash' });
  const problems = [];
  page = await bench.open(problems, { viewport: { width: 1440, height: 900 } });

  await page.locator('[aria-label="Projects"][role="tab"]').click();
  await page.getByText('app', { exact: true }).first().click();
  await page.getByText('Pull requests', { exact: true }).waitFor();
  await page.getByText('Fix the login redirect after a session expires', { exact: true }).waitFor();
  await page.getByText('Draft', { exact: true }).waitFor();
  await page.getByText('#42 \u00b7 ada \u00b7 just now', { exact: true }).waitFor();
  await page.getByText('Checks running', { exact: true }).waitFor();
  await page.getByText('Review required', { exact: true }).waitFor();
  await page.getByText('Checks passed', { exact: true }).waitFor();
  await page.getByText('Approved', { exact: true }).waitFor();
  await page.getByText('Checks failed', { exact: true }).waitFor();
  await page.getByText('Changes requested', { exact: true }).waitFor();
  await page.getByText(/^#40 \u00b7 ghost \u00b7 /).waitFor();
  await page.getByText('login-redirect', { exact: true }).waitFor();
  await page.getByText('All 12 open on GitHub', { exact: true }).waitFor();
  // Grace's picture is missing (404): her initial stands in; Ada's picture is drawn.
  await page.getByText('G', { exact: true }).first().waitFor();
  await page.waitForFunction(() => [...document.querySelectorAll('.vx-img')].some((box) => box.style.background.includes('url(')));
  await page.getByText('Pull requests', { exact: true }).scrollIntoViewIfNeeded();
  await checkRows(page, 'the pull requests at 1440×900');
  await bench.shot(page, 'pull-requests-1440');

  await page.setViewportSize({ width: 1100, height: 700 });
  await page.getByText('Pull requests', { exact: true }).scrollIntoViewIfNeeded();
  await checkRows(page, 'the pull requests at 1100×700');
  await bench.shot(page, 'pull-requests-1100');
  // Both sidebars open leave the page at its narrowest: each sidebar is shown once the page's
  // scroll view is narrower than without it.
  const pageWidth = () => page.evaluate(() => {
    const views = [...document.querySelectorAll('.vx-scroll')].filter((view) => view.offsetParent && view.textContent.includes('Pull requests'));
    return views.length ? Math.min(...views.map((view) => view.getBoundingClientRect().width)) : 0;
  });
  const widthMoved = (before, moved) => page.waitForFunction(([width, moved]) => {
    const views = [...document.querySelectorAll('.vx-scroll')].filter((view) => view.offsetParent && view.textContent.includes('Pull requests'));
    const now = views.length ? Math.min(...views.map((view) => view.getBoundingClientRect().width)) : 0;
    return moved ? Math.abs(now - width) > 20 : Math.abs(now - width) < 2;
  }, [before, moved]);
  for (const side of ['Left', 'Right']) {
    const before = await pageWidth();
    const toggle = page.locator(`[aria-label="Toggle ${side} Sidebar"]`).first();
    await toggle.click();
    await widthMoved(before, true);
    if (await pageWidth() > before) {
      await toggle.click();
      await widthMoved(before, false);
    }
  }
  await page.getByText('Pull requests', { exact: true }).scrollIntoViewIfNeeded();
  await bench.shot(page, 'pull-requests-1100-sidebars');
  await checkRows(page, 'the pull requests at 1100×700 with both sidebars');

  // The lane pane in the settings.
  await page.setViewportSize({ width: 1440, height: 900 });
  await page.keyboard.press('Control+Shift+P');
  await page.locator('input[placeholder="Type a command"]').waitFor();
  await page.keyboard.type('settings');
  await page.getByRole('group', { name: 'Command Palette' }).getByText('Settings\u2026', { exact: true }).first().waitFor();
  await page.keyboard.press('Enter');
  await page.getByText('Lanes', { exact: true }).first().click();
  await page.getByText(/^lane 0\.9\.1 \u00b7 /).first().waitFor();
  await page.getByText(/^In a git repository, agents are told to make each change in its own lane/).waitFor();
  await checkLayout(page, 'the lane pane at 1440×900');
  await bench.shot(page, 'lane-pane-1440');
  await page.setViewportSize({ width: 1100, height: 700 });
  await checkLayout(page, 'the lane pane at 1100×700');
  await bench.shot(page, 'lane-pane-1100');
  assert.deepEqual(problems, []);
  console.log('the pull requests with their avatars, badge, checks, reviews and lane chip, and the lane pane show in the browser');
} catch (error) {
  await bench.failed(page);
  // What the host said about loading the plug-ins, to tell why a contribution was missing.
  for (const file of fs.readdirSync(bench.root, { recursive: true }).filter((name) => String(name).endsWith('-host.jsonl')))
    console.error(fs.readFileSync(path.join(bench.root, String(file)), 'utf8').split('\n')
      .filter((line) => /plugin|lanes|install|protocol/.test(line)).slice(-30).join('\n'));
  throw error;
} finally {
  await bench.stop();
  avatars.close();
}
