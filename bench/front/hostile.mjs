// The longest main-loop turn of a real `vexo` over a long run with hostile files open: the host
// runs with every plug-in built beside it on a temporary home whose workspace opens preview tabs of
// 1 MB of "*a " in 1.5 KB paragraphs, a PNG of 8192 by 8192 pixels, a FIFO no one writes and a
// link to /dev/zero; headless Chromium walks every page of the workbench and every preview tab, at
// 1440×900 and 1100×700, until the run's time is up. The host writes down each turn of its loop
// from VEXO_STALL_MS (4 ms unless set) on as "mainloop.stall" with what held it; the figures are
// read from its log once it has stopped, summed by what held the loop, with the host's processor
// time over ten idle seconds on the Stage at the end, with a timer counting down and the runs showing.
//   node bench/front/hostile.mjs [build/bench/bin] [seconds, 300 by default]
// Chromium is Debian's; playwright-core comes from testing/front (scripts/setup installs it).

import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const source = path.dirname(path.dirname(path.dirname(fileURLToPath(import.meta.url))));
const bin = path.resolve(process.argv[2] ?? path.join(source, 'build/bench/bin'));
const seconds = Number(process.argv[3] ?? 300);
const stallFrom = Number(process.env.VEXO_STALL_MS ?? 4);
const { chromium } = await import(path.join(source, 'testing/front/node_modules/playwright-core/index.mjs'));

// A black PNG: its pixels are never decoded by the host, as the header tells a size past the limit.
function blackPNG(width, height) {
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
  const rows = zlib.deflateSync(Buffer.alloc(height * (1 + width * 3)), { level: 9 });
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
    chunk('IDAT', rows), chunk('IEND', Buffer.alloc(0))]);
}

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'vexo-hostile-'));
const folder = (name) => {
  const made = path.join(root, name);
  fs.mkdirSync(made, { recursive: true, mode: 0o700 });
  return made;
};
const home = folder('home');
const files = folder('files');
fs.writeFileSync(path.join(files, 'many-emphases.md'), ('*a '.repeat(500) + '\n\n').repeat(Math.ceil(1_000_000 / 1502)));
fs.writeFileSync(path.join(files, 'huge.png'), blackPNG(8192, 8192));
spawnSync('mkfifo', [path.join(files, 'endless.md')]);
fs.symlinkSync('/dev/zero', path.join(files, 'zero.md'));
const hostile = ['many-emphases.md', 'huge.png', 'endless.md', 'zero.md'];
// The preview tabs in one pane, as the host keeps them in its workspace file.
const uuid = (n) => `00000000-0000-4000-8000-0000000000${String(n).padStart(2, '0')}`;
const tabs = hostile.map((name, index) => ({
  id: uuid(index + 1), type: 'preview.preview', title: name, state: { json: { url: 'file://' + path.join(files, name) } },
}));
fs.writeFileSync(path.join(home, 'workspace.json'), JSON.stringify({
  focusedStage: uuid(20), stages: [{ id: uuid(20), focusedPane: uuid(21), panes: [{ id: uuid(21), split: 'none', tabs }] }],
}));
fs.writeFileSync(path.join(home, 'engine.port'), '4321\n');

const host = spawn(path.join(bin, 'vexo'), [], {
  env: { ...process.env, VEXO_HOME: home, XDG_DATA_HOME: folder('data'), XDG_STATE_HOME: folder('state'),
    XDG_RUNTIME_DIR: folder('run'), HOME: folder('user'), CLAUDE_CONFIG_DIR: folder('claude'), VEXO_STALL_MS: String(stallFrom),
    DISPLAY: '', WAYLAND_DISPLAY: '' },
  stdio: ['ignore', 'pipe', 'inherit'],
});
const exited = new Promise((resolve) => host.once('exit', resolve));
const address = await new Promise((resolve, reject) => {
  let seen = '';
  host.stdout.on('data', (chunk) => {
    seen += chunk;
    const found = /workbench is at (\S+)/.exec(seen);
    if (found) resolve(found[1]);
  });
  host.once('exit', (code) => reject(new Error('vexo left with ' + code)));
});

const browser = await chromium.launch({
  executablePath: '/usr/lib/chromium/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run',
    '--disable-sync', '--disable-extensions', '--disable-dev-shm-usage',
    '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1 , EXCLUDE localhost'],
});
const shots = process.env.VEXO_BENCH_SHOTS;
const walked = { pages: new Set(), tabs: new Set(), rounds: 0, failures: 0 };
const began = Date.now();
try {
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } });
  page.setDefaultTimeout(30000);
  await page.goto(address);
  await page.locator('[aria-label="Stage"][role="tab"]').first().waitFor();
  if (shots) await page.screenshot({ path: path.join(shots, 'hostile-start.png') });
  // A new home greets the person first: skipped, as the workbench is what is walked.
  const skip = page.getByText('Skip', { exact: true });
  if (await skip.isVisible()) {
    await skip.click();
    await skip.waitFor({ state: 'hidden' });
  }
  const sizes = [[1440, 900], [1100, 700]];
  while (Date.now() - began < seconds * 1000) {
    const [width, height] = sizes[walked.rounds % sizes.length];
    await page.setViewportSize({ width, height });
    // The pages, as the page switcher beside "Stage" lists them now (a plug-in may add one late).
    const names = await page.locator('[aria-label="Stage"][role="tab"]').first().evaluate((stage) => {
      for (let around = stage.parentElement; around; around = around.parentElement) {
        const tabs = [...around.querySelectorAll('[role="tab"][aria-label]')];
        if (tabs.length > 1) return [...new Set(tabs.map((tab) => tab.getAttribute('aria-label')))];
      }
      return ['Stage'];
    });
    if (walked.rounds === 0) console.log('pages: ' + names.join(', '));
    for (const name of names) {
      if (Date.now() - began >= seconds * 1000) break;
      try {
        await page.locator(`[role="tab"][aria-label="${name}"]`).first().click();
        walked.pages.add(name);
        if (name === 'Stage') {
          for (const title of hostile) {
            await page.getByRole('tab', { name: title }).first().click();
            walked.tabs.add(title);
            await page.waitForTimeout(500);
          }
        }
        await page.waitForTimeout(1000);
        if (shots && walked.rounds < 2) await page.screenshot({ path: path.join(shots, `hostile-${walked.rounds}-${name}.png`) });
      } catch (error) {
        ++walked.failures;
        if (shots && walked.failures <= 3) await page.screenshot({ path: path.join(shots, `hostile-failed-${walked.failures}.png`) });
        console.error(`round ${walked.rounds}, ${name}: ${error.message.split('\n')[0]}`);
      }
    }
    ++walked.rounds;
  }
  // Idle: the page left on the Stage with every plug-in loaded, the load gauges showing, a timer
  // counting down in the toolbar and the right sidebar open on its sections (the runs among them);
  // the host's processor time over ten seconds in which no one touches it.
  await page.locator('[role="tab"][aria-label="Stage"]').first().click();
  await page.locator('summary[aria-label="Start a Timer"]').click();
  await page.getByRole('menuitem', { name: '5 Minutes', exact: true }).click();
  await page.locator('summary[aria-label^="Timer"]').waitFor();
  await page.keyboard.press('Control+Alt+]');
  await page.getByText('Runs', { exact: true }).first().waitFor();
  if (shots) await page.screenshot({ path: path.join(shots, 'hostile-idle.png') });
  await page.waitForTimeout(3000);
  const cpu = () => {
    const fields = fs.readFileSync(`/proc/${host.pid}/stat`, 'utf8').split(') ')[1].split(' ');
    return Number(fields[11]) + Number(fields[12]);  // utime and stime, in ticks of 1/100 s
  };
  const before = cpu(), idleBegan = Date.now();
  await page.waitForTimeout(10000);
  walked.idle = (cpu() - before) / 100 / ((Date.now() - idleBegan) / 1000) * 100;
} finally {
  await browser.close();
  host.kill('SIGTERM');
  await exited;
  // The terminal core servers the host started outlive it, as they keep terminals: stopped here.
  const cores = path.join(root, 'run', 'mustr-core');
  for (const name of fs.existsSync(cores) ? fs.readdirSync(cores).filter((file) => file.endsWith('.sock')) : [])
    spawnSync(path.join(bin, 'mustr-core'), ['server', 'stop'], { stdio: 'ignore',
      env: { ...process.env, XDG_RUNTIME_DIR: path.join(root, 'run'), MX_SESSION: decodeURIComponent(name.slice(0, -'.sock'.length)) } });
}

// The turns the host wrote down, longest first.
const logs = path.join(root, 'state', 'VEXO');
const stalls = [];
let resyncs = 0;
for (const name of fs.existsSync(logs) ? fs.readdirSync(logs).filter((file) => file.endsWith('.jsonl')) : []) {
  for (const line of fs.readFileSync(path.join(logs, name), 'utf8').split('\n')) {
    if (!line) continue;
    const entry = JSON.parse(line);
    if (entry.event === 'front.resync' || entry.event === 'front.message.dropped') ++resyncs;
    if (entry.event !== 'mainloop.stall') continue;
    const found = /^(\d+) ms in (.*)$/.exec(entry.message);
    if (found) stalls.push({ ms: Number(found[1]), doing: found[2], time: entry.time });
  }
}
stalls.sort((a, b) => b.ms - a.ms);
const load = os.loadavg().map((value) => value.toFixed(1)).join(' ');
console.log(`${((Date.now() - began) / 1000).toFixed(0)} s, ${walked.rounds} rounds over ${walked.pages.size} pages ` +
  `(${[...walked.pages].join(', ')}) and ${walked.tabs.size} preview tabs, ${walked.failures} steps failed`);
console.log(`longest main-loop turn: ${stalls.length ? stalls[0].ms + ' ms in ' + stalls[0].doing : 'under ' + stallFrom + ' ms'}`);
console.log(`turns of ${stallFrom} ms or more: ${stalls.length}; of 16 ms or more: ${stalls.filter((s) => s.ms >= 16).length}`);
for (const stall of stalls.slice(0, 8)) console.log(`  ${stall.ms} ms in ${stall.doing} (${stall.time})`);
// The same work summed: what held the loop most often and longest.
const byWork = new Map();
for (const stall of stalls) {
  const work = byWork.get(stall.doing) ?? { doing: stall.doing, count: 0, total: 0, longest: 0 };
  work.count += 1;
  work.total += stall.ms;
  work.longest = Math.max(work.longest, stall.ms);
  byWork.set(stall.doing, work);
}
console.log('by work, longest first:');
for (const work of [...byWork.values()].sort((a, b) => b.longest - a.longest).slice(0, 15))
  console.log(`  ${work.longest} ms longest, ${work.count} turns, ${work.total} ms in all: ${work.doing}`);
if (walked.idle !== undefined) console.log(`idle on the Stage: vexo used ${walked.idle.toFixed(2)} % of one core over 10 s`);
console.log(`front.resync and front.message.dropped lines: ${resyncs}; load average now ${load}`);
fs.rmSync(root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
