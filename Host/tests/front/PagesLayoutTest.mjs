// The workbench's pages in headless Chromium, each put through the layout check (which is first
// shown a small page with one fault of each kind, and the same page mended): the host `vexo`
// runs with the threads, chat, projects, automations, review and details plug-ins on a fixture home
// that holds a thread of twenty turns with a long code block, a thread with a long title and twelve
// projects, and the browser walks the pages at 1440×900 in the light and at 1100×700 in the dark:
// the main window, the thread (which opens at its newest turn and stays there as turns come, whose
// composer stays in the window while the wheel scrolls the turns, whose pictures show, and whose
// agent, asked to run a command, waits with its permission card), the
// details panel with its twenty-one links open, the thread with the long title, the palette, Search
// and Settings, the Projects grid, the New project sheet with a name typed, a project's page with
// the right sidebar open, its review deck of twelve cards and a five-shot proof opened in place,
// thirteen automations, the New automation sheet with instructions typed, and an automation's
// overview, steps, runs and a run of its own.
// Screenshots of each are kept in VEXO_TEST_OUTPUT. Chromium is Debian's; playwright-core drives
// it, nothing is downloaded.

import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { checkLayout, layoutFaults } from '../../../testing/front/layout.mjs';
import { collectErrors, giveUp, Workbench } from '../../../testing/front/workbench.mjs';

const bench = new Workbench();
for (const library of ['libStrands.so', 'libParley.so', 'libWorkbench.so', 'libClockwork.so', 'libCritique.so', 'libDossier.so'])
  bench.plugin(library);

// Twelve projects, found by the pattern of the host's settings.
const projects = bench.folder('projects');
const names = ['demo-app', ...Array.from({ length: 11 }, (_, i) => 'project-' + (i + 1))];
for (const name of names) fs.mkdirSync(path.join(projects, name, '.git'), { recursive: true });
fs.mkdirSync(path.join(bench.home, 'Settings'), { recursive: true });
fs.writeFileSync(path.join(bench.home, 'Settings', 'vexo.json'), JSON.stringify({ 'vexo.projects.patterns': projects + '/*' }));

// A thread of twenty turns in demo-app, one answer with a code block of sixty lines.
const claude = bench.folder('claude');
const project = path.join(projects, 'demo-app');
const session = '5f0c2a9e-1111-4222-8333-944445555666';
const transcripts = path.join(claude, 'projects', project.replace(/[^A-Za-z0-9]/g, '-'));
fs.mkdirSync(transcripts, { recursive: true });
let transcript = '', parent = null;
const record = (type, message) => {
  const uuid = crypto.randomUUID();
  transcript += JSON.stringify({ parentUuid: parent, isSidechain: false, userType: 'external', cwd: project, sessionId: session,
    version: '2.0.0', gitBranch: '', type, message, uuid, timestamp: new Date(Date.now() - 60000).toISOString(),
    ...(type === 'user' ? { promptSource: 'typed' } : {}) }) + '\n';
  parent = uuid;
};
// A picture of one colour, as a PNG.
const png = (width, height, [r, g, b]) => {
  const crc = (bytes) => {
    let c = ~0;
    for (const byte of bytes) {
      c ^= byte;
      for (let k = 0; k < 8; ++k) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
    }
    return ~c >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.alloc(width * 3).map((_, i) => [r, g, b][i % 3])]);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(Buffer.concat(Array.from({ length: height }, () => row)))), chunk('IEND', Buffer.alloc(0))]);
};
const picture = (colour) => ({ type: 'image', source: { type: 'base64', media_type: 'image/png', data: png(320, 200, colour).toString('base64') } });

const sources = Array.from({ length: 21 }, (_, i) => i % 3 === 0 ? 'https://github.com/acme/demo-app/pull/' + (4100 + i)
  : i % 3 === 1 ? 'https://docs.acme.dev/build/caching/remote-artifacts-and-the-toolchain-layer-' + i
  : 'https://ci.acme.dev/pipelines/demo-app/runs/' + (88210 + i) + '/jobs/compile');
for (let turn = 1; turn <= 20; ++turn) {
  const asked = 'Turn ' + turn + ': make the build faster, and say what you changed.';
  // Turn 18 comes with two pictures.
  record('user', { role: 'user', content: turn === 18 ? [{ type: 'text', text: asked }, picture([47, 125, 225]), picture([225, 140, 47])] : asked });
  const code = Array.from({ length: turn === 7 ? 60 : 3 }, (_, line) => 'const step' + line + ' = build(' + line + ');').join('\n');
  // Turn 3's answer names the twenty-one pages it read: the details panel's links.
  const read = turn === 3 ? '\n\nRead: ' + sources.join(' , ') : '';
  // Turn 2's answer plans the work: the details panel's tasks, the first done.
  const plan = turn === 2 ? [{ type: 'tool_use', id: 'toolu_plan', name: 'TodoWrite', input: { todos: [
    { content: 'Cache the toolchain layer', status: 'completed', activeForm: 'Caching the toolchain layer' },
    { content: 'Split the integration tests across four runners', status: 'in_progress', activeForm: 'Splitting the tests' },
    { content: 'Measure the nightly build', status: 'pending', activeForm: 'Measuring the nightly build' }] } }] : [];
  record('assistant', { id: 'msg_' + turn, type: 'message', role: 'assistant', model: 'claude',
    content: [{ type: 'text', text: 'Answer ' + turn + '.\n\n```js\n' + code + '\n```\nThe build is faster.' + read }, ...plan],
    stop_reason: 'end_turn', usage: { input_tokens: 1, output_tokens: 1 } });
}
transcript += JSON.stringify({ type: 'ai-title', aiTitle: 'Faster builds', sessionId: session }) + '\n';
const transcriptFile = path.join(transcripts, session + '.jsonl');
fs.writeFileSync(transcriptFile, transcript);
// A second thread, whose title is as long as agents make them.
const longTitle = 'Make the nightly build of the payments service faster by caching the toolchain layer and splitting the ' +
  'integration tests across four runners';
{
  transcript = '';
  parent = null;
  record('user', { role: 'user', content: 'Speed up the nightly build.' });
  record('assistant', { id: 'msg_long', type: 'message', role: 'assistant', model: 'claude',
    content: [{ type: 'text', text: 'The long thread answers.' }], stop_reason: 'end_turn', usage: { input_tokens: 1, output_tokens: 1 } });
  const other = '7a1d3b8c-2222-4333-8444-955556666777';
  transcript = transcript.replaceAll(session, other) + JSON.stringify({ type: 'ai-title', aiTitle: longTitle, sessionId: other }) + '\n';
  fs.writeFileSync(path.join(transcripts, other + '.jsonl'), transcript);
}
// One more turn, as the agent writes it while the thread is open.
const answered = (turn) => {
  transcript = '';
  record('user', { role: 'user', content: 'Turn ' + turn + ': and now the tests.' });
  record('assistant', { id: 'msg_' + turn, type: 'message', role: 'assistant', model: 'claude',
    content: [{ type: 'text', text: 'Answer ' + turn + '.' }], stop_reason: 'end_turn', usage: { input_tokens: 1, output_tokens: 1 } });
  fs.appendFileSync(transcriptFile, transcript);
};

// Thirteen automations, some paused; the first one an agent's daily instructions in demo-app.
const automations = path.join(bench.home, 'Plugins', 'automations');
fs.mkdirSync(automations, { recursive: true });
const morning = crypto.randomUUID().toUpperCase();
const settled = new Date(Date.now() - 3600000).toISOString().replace(/\.\d+Z$/, 'Z');
const step = (kind, x, y, values) => ({ id: crypto.randomUUID().toUpperCase(), kind, x, y, values });
const daily = step('weekly', 40, 60, { at: { number: 540 }, days: { days: [1, 2, 3, 4, 5, 6, 7] } });
const folder = step('folder', 40, 220, { path: { text: path.join(projects, 'demo-app') } });
const agent = step('agent', 340, 60, { agent: { text: 'claude' }, effort: { text: '' }, model: { text: '' }, permission: { text: '' },
  prompt: { text: 'Summarise the commits of yesterday in a short list, with who made each and why.' } });
const instructed = { nodes: [daily, folder, agent], notify: 'important', edges: [
  { from: { node: daily.id, port: 'fire' }, to: { node: agent.id, port: 'start' } },
  { from: { node: folder.id, port: 'place' }, to: { node: agent.id, port: 'place' } }] };
fs.writeFileSync(path.join(automations, 'automations.json'), JSON.stringify([
  'Morning summary of the commits of yesterday', 'Weekly dependency updates', 'Nightly test run', 'Clean build folders',
  'Triage new issues', 'Release notes draft', 'Check the flaky tests', 'Review open pull requests', 'Update the changelog',
  'Lint the whole tree', 'Back up the notes', 'Rotate the logs', 'Tidy the branches',
].map((name, i) => ({ id: i === 0 ? morning : crypto.randomUUID().toUpperCase(), name, enabled: i % 4 !== 3, settled, nodes: [],
  edges: [], ...(i === 0 ? instructed : {}) }))));
// Two runs of the morning summary: yesterday's by hand, whose agent wrote its list, and today's on
// its schedule, whose agent failed.
const ago = (minutes) => new Date(Date.now() - minutes * 60000).toISOString().replace(/\.\d+Z$/, 'Z');
const ranStep = (node, name, state, from, to, more = {}) => ({ node: node.id, name, kind: node.kind, state, started: ago(from),
  ended: ago(to), ...more });
const ran = (from, to, scheduled, failed, steps) => ({ id: crypto.randomUUID().toUpperCase(), date: ago(from), ended: ago(to), scheduled,
  sessions: [], failed, steps });
const commits = Array.from({ length: 12 }, (_, i) => '- ' + (0xa1b2c3 + i * 4099).toString(16) + ' ' +
  ['grace', 'ada', 'linus'][i % 3] + ': cache the toolchain layer of step ' + i + ', so the nightly build skips it').join('\n');
fs.mkdirSync(path.join(automations, 'runs'));
fs.writeFileSync(path.join(automations, 'runs', morning + '.json'), JSON.stringify([
  ran(1500, 1496, false, false, [ranStep(daily, 'Every day at 9:00', 'done', 1500, 1500),
    ranStep(agent, 'Claude', 'done', 1500, 1496, { output: 'Yesterday\'s commits:\n' + commits, agent: 'claude', folder: project })]),
  ran(60, 58, true, true, [ranStep(daily, 'Every day at 9:00', 'done', 60, 60),
    ranStep(agent, 'Claude', 'failed', 60, 58, { note: 'The agent stopped before it answered.', agent: 'claude', folder: project })]),
]));

// The review deck of demo-app: twelve open cards with titles of the length agents write (choices,
// permissions, a plan, pictures to pick from, findings, notes), and a proof of five shots.
const shots = bench.folder('shots');
const shot = (name, colour) => {
  const file = path.join(shots, name + '.png');
  fs.writeFileSync(file, png(640, 400, colour));
  return file;
};
const sinceReference = (milliseconds) => milliseconds / 1000 - Date.UTC(2001, 0, 1) / 1000;
let cardCount = 0;
const card = (kind, shape, title, body, more = {}) => ({ id: 'card-' + ++cardCount, thread: session, agent: 'claude', folder: project,
  project, kind, shape, source: 'tool', title, body: { options: [], allowsOther: false, detail: [], shots: [], findings: [],
    textIsTerminal: false, ...body }, evidence: { checks: [] }, blocking: cardCount <= 2, status: 'open',
  created: sinceReference(Date.now() - cardCount * 240000), ...more });
const option = (number, label, more = {}) => ({ number, label, recommended: false, freeText: false, ...more });
const allow = [option(1, 'Allow once'), option(2, 'Always allow in this project'), option(3, 'Deny')];
const cards = [
  card('ask', 'choice', 'Which database should the session cache use now that tokens live for ten minutes?', {
    options: [option(1, 'Redis', { detail: 'Fast, and already deployed in staging and production', recommended: true }),
      option(2, 'Postgres', { detail: 'One less moving part', preview: 'CREATE UNLOGGED TABLE session_cache (...);' }),
      option(3, 'Something else', { freeText: true })], allowsOther: true }),
  card('ask', 'permission', 'Allow running the database migration against the staging cluster before the release?', {
    command: 'npm run migrate -- --env staging --from 2024_11_03_add_sessions_table --lock-timeout 30s', options: allow }),
  card('ask', 'plan', 'Review the plan for splitting the payment service into a worker and an API before I start', {
    plan: '1. Move the queue consumers into `payments-worker`.\n2. Keep the HTTP handlers in `payments-api`.\n' +
      '3. Share the models through a small package.\n4. Deploy the worker first, behind a flag.\n5. Remove the flag after a week.',
    options: [option(1, 'Go ahead'), option(2, 'Change the plan', { freeText: true })] }),
  card('ask', 'compare', 'Which of the three onboarding header designs should ship with the next release?', {
    options: [option(1, 'Illustration on the left', { image: shot('header-left', [47, 125, 225]) }),
      option(2, 'Full-width photograph with the title over it', { image: shot('header-photo', [225, 140, 47]) }),
      option(3, 'Plain title', { image: shot('header-plain', [90, 170, 90]) })], layout: 'images' }),
  card('ask', 'findings', 'Three flaky tests in the checkout suite fail on about one run in twenty: fix or quarantine?', {
    findings: [{ label: 'cause', text: 'The tests share one **cart fixture** and run in parallel.' },
      { label: 'impact', text: 'About 5% of pipeline runs are retried, costing roughly forty minutes a day.' },
      { label: 'fix', text: 'Give each test its own fixture; about two hours of work.' }],
    options: [option(1, 'Fix them now'), option(2, 'Quarantine and file an issue')] }),
  card('note', 'note', 'The nightly build now takes eleven minutes instead of twenty-six after caching the toolchain', {
    text: 'The toolchain layer is cached between runs; a cold cache still takes the full twenty-six minutes.' }),
  card('ask', 'choice', 'Should the release notes credit outside contributors by their name or by their handle?', {
    options: [option(1, 'By name'), option(2, 'By handle'), option(3, 'Both')], layout: 'list' }),
  card('note', 'note', 'Heads up: the staging certificate expires in nine days and its renewal needs your account', {
    text: 'Renew it from the hosting console, under **Certificates**.' }),
  card('ask', 'choice', 'Pick a name for the new command-line flag that skips the slow integration tests', {
    options: [option(1, '--skip-integration'), option(2, '--fast'), option(3, '--unit-only')] }),
  card('ask', 'permission', 'Allow writing ~/work/demo-app/.env.local to add the new feature flag for the checkout?', {
    command: 'echo "CHECKOUT_V2=1" >> ~/work/demo-app/.env.local', options: allow }),
  card('ask', 'findings', 'The accessibility review of the settings page found contrast and keyboard focus problems', {
    findings: [{ label: 'contrast', text: 'Secondary labels are 3.1:1 on the grey panel; they need 4.5:1.' },
      { label: 'focus', text: 'The theme picker cannot be reached with Tab.' }] }),
  card('ask', 'choice', 'Keep the legacy export endpoint for one more release, or remove it now as planned?', {
    options: [option(1, 'Keep it one more release'), option(2, 'Remove it now')] }),
  card('proof', 'states', 'The checkout now keeps the cart through a sign-in, shown in five states', {
    shots: ['Empty cart', 'One item added', 'Signed out with items', 'Signed in again', 'Order placed'].map((label, i) =>
      ({ label, path: shot('state-' + i, [40 + i * 40, 120, 200 - i * 30]) })) }),
];
fs.mkdirSync(path.join(bench.home, 'Storage'), { recursive: true });
fs.writeFileSync(path.join(bench.home, 'Storage', 'review.json'), JSON.stringify({ cards: { json: cards } }));

await bench.start(bench.fakeClaude(claude));

// A page with one fault of each kind, and the same page with none: the check names each fault.
const faulty = `<div id="vx-page" style="position:fixed;inset:0">
  <div style="position:absolute;left:10px;top:10px;font:13px sans-serif"><span>First text</span></div>
  <div style="position:absolute;left:20px;top:12px;font:13px sans-serif"><span>Second text</span></div>
  <div style="position:absolute;left:10px;top:60px;width:3px;font:13px sans-serif;overflow-wrap:anywhere">Squeezed</div>
  <div style="position:absolute;left:10px;top:120px;width:60px;overflow:hidden;white-space:pre;font:13px sans-serif">A text too long for its box</div>
  <div role="dialog" style="position:absolute;left:300px;top:300px;width:200px;height:100px;background:#fff">Sheet</div>
  <div style="position:absolute;left:300px;top:300px;width:200px;height:100px;background:#eee;z-index:5"></div>
  <button style="position:absolute;left:10px;top:-200px">Out of reach</button>
  <div style="position:absolute;left:600px;top:0;height:3000px;width:10px"></div>
</div>`;
const sound = `<div id="vx-page" style="position:fixed;inset:0">
  <div style="position:absolute;left:10px;top:10px;font:13px sans-serif"><span>First text</span></div>
  <div style="position:absolute;left:10px;top:40px;font:13px sans-serif"><span>Second text</span></div>
  <div style="position:absolute;left:10px;top:120px;width:60px;overflow:hidden;white-space:pre;text-overflow:ellipsis;font:13px sans-serif">A text too long for its box</div>
  <div role="dialog" style="position:absolute;left:300px;top:300px;width:200px;height:100px;background:#fff;z-index:5">Sheet</div>
  <div style="position:absolute;left:10px;top:200px;height:100px;width:200px;overflow:auto"><div style="height:400px"></div><button>Scrolled to</button></div>
</div>`;

const problems = [];
let page = null;
let latest = 20;  // the newest turn
try {
  {
    const context = await bench.browser.newContext({ viewport: { width: 800, height: 600 } });
    page = await context.newPage();
    await page.setContent(faulty);
    const faults = await layoutFaults(page);
    for (const rule of ['window', 'overlap', 'cramped', 'clipped', 'sheet', 'control'])
      assert.ok(faults.some((fault) => fault.startsWith(rule + ':')), 'no ' + rule + ' fault among ' + JSON.stringify(faults));
    await page.setContent(sound);
    assert.deepEqual(await layoutFaults(page), []);
    await context.close();
  }
  const sizes = [{ width: 1440, height: 900, scheme: 'light' }, { width: 1100, height: 700, scheme: 'dark' }];
  // A page of the walk at one size, and how it looks at each step: its picture kept, then the check.
  // A page first drawn for the size the host last knew is drawn again once the page reports the
  // sizes it gives: that is waited for, a while.
  const walk = async ({ width, height, scheme }) => {
    const context = await bench.browser.newContext({ viewport: { width, height }, colorScheme: scheme });
    page = await context.newPage();
    page.setDefaultTimeout(giveUp);
    collectErrors(page, problems);
    const look = async (name) => {
      const at = name + '-' + width + '-' + scheme;
      await page.waitForFunction(() => {
        const root = document.getElementById('vx-page');
        return root.scrollWidth <= root.clientWidth + 1 && root.scrollHeight <= root.clientHeight + 1;
      }, null, { timeout: giveUp }).catch(() => {});
      await bench.shot(page, at);
      await checkLayout(page, at);
    };
    await page.goto(bench.address);
    return { context, look };
  };
  for (const { width, height, scheme } of sizes) {
    const { context, look } = await walk({ width, height, scheme });

    // The window keeps its page from the walk before: the stage, where the threads open.
    await page.locator('[aria-label="Stage"]').first().click();
    await page.getByText('Faster builds').first().waitFor();
    await look('main');

    // The thread: the composer stays in the window, the turns scroll under the wheel.
    await page.getByText('Faster builds').first().click();
    const composer = page.locator('textarea.vx-editable');
    await composer.waitFor();
    await page.getByText('Answer 1.', { exact: true }).first().waitFor();
    // A drawing may replace the field between the wait and the measure: measure the one in place.
    let box = await composer.boundingBox();
    for (const until = Date.now() + giveUp; !box && Date.now() < until; box = await composer.boundingBox()) {
      await composer.waitFor();
    }
    assert.ok(box.y + box.height <= height, 'the composer lies below the window: ' + JSON.stringify(box));
    // It opens at its newest turn, and stays there while turns come.
    const atEnd = (last) => [...document.querySelectorAll('.vx-scroll')].some((view) => {
      const answer = [...view.querySelectorAll('*')].find((node) => node.childElementCount === 0 && node.textContent === last);
      if (!answer || view.scrollHeight <= view.clientHeight) return false;
      const shown = view.getBoundingClientRect(), at = answer.getBoundingClientRect();
      return view.scrollTop + view.clientHeight >= view.scrollHeight - 2 && at.top >= shown.top && at.bottom <= shown.bottom;
    });
    // On giving up, where each scroll view stood says whether the host or the page left the end.
    const waitAtEnd = async (last) => {
      try {
        await page.waitForFunction(atEnd, last);
      } catch (error) {
        const views = await page.evaluate((last) => [...document.querySelectorAll('.vx-scroll')].map((view) => {
          const answer = [...view.querySelectorAll('*')].find((node) => node.childElementCount === 0 && node.textContent === last);
          return { top: view.scrollTop, height: view.scrollHeight, client: view.clientHeight, host: { ...view.dataset },
            view: view.getBoundingClientRect().toJSON(), answer: answer ? answer.getBoundingClientRect().toJSON() : null };
        }).filter((view) => view.height > view.client || view.answer), last);
        throw new Error(error.message + '\nThe scroll views: ' + JSON.stringify(views));
      }
    };
    await waitAtEnd('Answer ' + latest + '.');
    answered(++latest);
    await waitAtEnd('Answer ' + latest + '.');
    await look('thread');
    // The turn with pictures.
    await page.getByText('Turn 18: make the build faster, and say what you changed.', { exact: true }).scrollIntoViewIfNeeded();
    await page.waitForFunction(() => [...document.querySelectorAll('.vx-img')].filter((shown) =>
      getComputedStyle(shown).backgroundImage.startsWith('url("data:image/png') && shown.getBoundingClientRect().height > 0).length >= 2);
    await look('thread-pictures');
    // The scroll view of the turns, its middle and where it is scrolled, read in one step of the page.
    const turns = await page.waitForFunction(() => {
      const view = [...document.querySelectorAll('.vx-scroll')].filter((shown) => shown.textContent.includes('Answer 20.')).pop();
      const box = view && view.getBoundingClientRect();
      return box && box.width > 0 && box.height > 0 ? { x: box.x + box.width / 2, y: box.y + box.height / 2, top: view.scrollTop } : null;
    });
    const { x, y, top } = await turns.jsonValue();
    await page.mouse.move(x, y);
    await page.mouse.wheel(0, top > 0 ? -600 : 600);
    await page.waitForFunction((before) => [...document.querySelectorAll('.vx-scroll')]
      .some((view) => view.textContent.includes('Answer 20.') && view.scrollTop !== before), top);
    await look('thread-scrolled');
    // The details panel beside the thread, its twenty-one links open.
    await page.locator('[aria-label="Toggle Right Sidebar"]').click();
    // The section stays open from the walk before.
    await page.getByText('LINKS (21)', { exact: true }).waitFor();
    const link = page.getByText('github.com/acme/demo-app/pull/4118', { exact: true });
    if (!await link.isVisible()) await page.getByText('LINKS (21)', { exact: true }).click();
    await link.waitFor();
    // The finished task struck through, the others not; the usage values in one column.
    const drawn = await page.evaluate(() => {
      const struck = (text) => [...document.querySelectorAll('.vx-text')].filter((shown) => shown.textContent === text)
        .map((shown) => getComputedStyle(shown).textDecorationLine.includes('line-through'));
      const values = ['Prompts', 'Tool calls', 'Tokens in', 'Cache read', 'Tokens out'].map((label) => {
        const cell = [...document.querySelectorAll('.vx-cell')].find((shown) => shown.textContent === label);
        return cell && cell.nextElementSibling ? Math.round(cell.nextElementSibling.getBoundingClientRect().left) : null;
      });
      return { done: struck('Cache the toolchain layer'), later: struck('Measure the nightly build'), values };
    });
    assert.ok(drawn.done.some(Boolean), 'the finished task is struck through: ' + JSON.stringify(drawn));
    assert.ok(drawn.later.length > 0 && !drawn.later.some(Boolean), 'a later task is not: ' + JSON.stringify(drawn));
    assert.ok(drawn.values[0] !== null && drawn.values.every((left) => left === drawn.values[0]),
      'the usage values start in one column: ' + JSON.stringify(drawn));
    await look('details-links');
    await page.locator('[aria-label="Toggle Right Sidebar"]').click();
    // The thread with the long title: the title gives way, the page keeps the window's width.
    await page.getByText(longTitle, { exact: true }).first().click();
    await page.getByText('The long thread answers.', { exact: true }).waitFor();
    await look('thread-long-title');

    // The host's own sheets.
    const overlay = async (keys, name, field, typed) => {
      await page.keyboard.press(keys);
      const shown = page.getByRole('group', { name });
      await shown.waitFor();
      if (field) {
        await shown.locator(field).click();
        await page.keyboard.type(typed);
        await page.waitForFunction(([where, text]) => document.querySelector(where).value === text, [field, typed]);
      }
      await look(name.toLowerCase().replace(/ /g, '-'));
      await shown.locator('[aria-label="Close"]').first().click();
      await shown.waitFor({ state: 'detached' });
    };
    await overlay('Control+Shift+P', 'Command Palette', 'input[placeholder="Type a command"]', 'pro');
    await overlay('Control+Shift+F', 'Search', 'input[placeholder="Search"]', 'build');
    await overlay('Control+Comma', 'Settings');

    // The projects: the grid of twelve, the New project sheet, a project's page.
    await page.locator('[aria-label="Projects"]').first().click();
    await page.getByText('project-11', { exact: true }).waitFor();
    await look('projects');
    await page.getByText('New project', { exact: true }).click();
    const sheet = page.getByRole('dialog').filter({ hasText: 'New Project' }).first();
    await sheet.waitFor();
    await page.keyboard.type('a-new-project');
    await page.waitForFunction(() => [...document.querySelectorAll('input')].some((field) => field.value === 'a-new-project'));
    await look('new-project');
    await sheet.getByText('Cancel', { exact: true }).click();
    await sheet.waitFor({ state: 'detached' });
    await page.getByText('demo-app', { exact: true }).click();
    await page.getByText('project-11', { exact: true }).waitFor({ state: 'detached' });
    await page.locator('[aria-label="Toggle Right Sidebar"]').click();
    await look('project');
    // The review deck on the project's page beside the sidebar: twelve cards waiting, one shown at a
    // time (the first, the permission and the pictures to pick from), and the proof opened in place.
    const next = page.locator('[title="Next (J or \u2193)"]').first();
    await page.getByText(cards[0].title, { exact: true }).waitFor();
    await look('review-deck');
    // Each step waits for the card before to have gone.
    const step = async (shown) => {
      await next.click();
      await page.getByText(cards[shown].title, { exact: true }).waitFor();
      await page.getByText(cards[shown - 1].title, { exact: true }).waitFor({ state: 'hidden' });
    };
    await step(1);
    await look('review-permission');
    await step(2);
    await step(3);
    await look('review-pictures');
    await page.locator('[title="Show the proof"]').first().scrollIntoViewIfNeeded();
    await page.locator('[title="Show the proof"]').first().click();
    await page.getByText('Order placed', { exact: true }).scrollIntoViewIfNeeded();
    await look('review-proof');
    await page.locator('[aria-label="Toggle Right Sidebar"]').click();

    // The automations, the New automation sheet, and an automation's overview, steps and runs.
    await page.locator('[aria-label="Automations"]').first().click();
    // Entered from a project's page, the index shows that project's: the thirteen are in none.
    await page.getByText('All projects', { exact: true }).click();
    await page.getByText('Tidy the branches', { exact: true }).first().waitFor();
    await look('automations');
    await page.getByText('New automation', { exact: true }).first().click();
    const making = page.getByRole('dialog').first();
    await making.waitFor();
    const instructions = 'Every morning, list the pull requests of demo-app that wait for a review, oldest first, ' +
      'with who asked and for how long.';
    await making.locator('textarea').first().click();
    await page.keyboard.type(instructions);
    await page.waitForFunction((text) => [...document.querySelectorAll('textarea')].some((field) => field.value === text), instructions);
    await look('new-automation');
    await making.getByText('Cancel', { exact: true }).click();
    await making.waitFor({ state: 'detached' });
    await page.getByText('Morning summary of the commits of yesterday', { exact: true }).click();
    // It opens on the view it showed last.
    for (const view of ['Overview', 'Steps', 'Runs']) {
      await page.locator('button', { hasText: new RegExp('^' + view + '$') }).first().click();
      await page.locator('button[aria-selected="true"]', { hasText: view }).waitFor();
      if (view === 'Overview') await page.getByText('Instructions', { exact: true }).waitFor();
      await look('automation-' + view.toLowerCase());
    }
    // The run before the newest, picked, in its own view.
    await page.getByText(/ · by hand$/).first().click();
    await page.getByText('By hand', { exact: true }).waitFor();
    await page.getByText(/^Yesterday's commits:/).first().waitFor();
    await look('automation-run');
    await context.close();
    page = null;
  }
  // Last, as the waiting agent then heads the review deck: the twenty-turn thread's agent, asked to
  // run a command, waits for permission with its card under the turns, over the composer.
  let asked = false;
  for (const size of sizes) {
    const { context, look } = await walk(size);
    await page.locator('[aria-label="Stage"]').first().click();
    await page.getByText('Faster builds').first().waitFor();
    await page.waitForFunction(() => {
      const root = document.getElementById('vx-page');
      return root.scrollWidth <= root.clientWidth + 1 && root.scrollHeight <= root.clientHeight + 1;
    });
    await page.getByText('Faster builds').first().click();
    // The thread's own composer, once its page has come: the stage showed another thread's before.
    await page.getByText('Answer ' + latest + '.', { exact: true }).first().waitFor();
    const composer = page.locator('textarea.vx-editable:visible').last();
    await composer.waitFor();
    if (!asked) {
      await composer.click();
      await page.keyboard.type('run: echo the-tests');
      await page.waitForFunction(() => [...document.querySelectorAll('textarea.vx-editable')].some((field) => field.value === 'run: echo the-tests'));
      await page.keyboard.press('Enter');
      asked = true;
    }
    await page.getByText('Allow Bash?', { exact: true }).waitFor();
    await look('thread-permission');
    await context.close();
    page = null;
  }
  assert.deepEqual(problems, []);
  console.log('the pages are laid out well; screenshots in ' + bench.output);
} catch (error) {
  await bench.failed(page);
  throw error;
} finally {
  await bench.stop();
}
