// Drives FrontBenchApp in headless Chromium: the time from navigation to the whole window drawn
// and to its first frame, then, for a series of one-field changes on the page of 10,000 rows, the time from the
// model's change to the updated DOM (and to the next frame) and the bytes the front sent for it.
//   node bench/front/run.mjs [build/bench/bench/FrontBenchApp]
// Chromium is Debian's; playwright-core comes from testing/front (scripts/setup installs it).

import { spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

const source = path.dirname(path.dirname(path.dirname(fileURLToPath(import.meta.url))));
const program = process.argv[2] ?? path.join(source, 'build/bench/bench/FrontBenchApp');
const { chromium } = await import(path.join(source, 'testing/front/node_modules/playwright-core/index.mjs'));
const changes = 200;

const app = spawn(program, [], { stdio: ['pipe', 'pipe', 'inherit'] });
const lines = readline.createInterface({ input: app.stdout });
const waiting = [];
const changed = new Map();
lines.on('line', (line) => {
  const found = /^changed (\d+) (\d+)$/.exec(line);
  if (found) changed.set(Number(found[1]), Number(found[2]) / 1000);
  else if (waiting.length) waiting.shift()(line);
});
const address = await new Promise((resolve) => waiting.push(resolve));

const browser = await chromium.launch({
  executablePath: '/usr/lib/chromium/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run',
    '--disable-extensions', '--disable-dev-shm-usage'],
});
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  // Every change of the field's text is noted with the wall-clock time of the DOM's update and
  // of the frame after it.
  await page.addInitScript(() => {
    const bench = { seen: {}, framed: {}, drawn: null, painted: null };
    window.vexoBench = bench;
    const now = () => performance.timeOrigin + performance.now();
    new MutationObserver((records) => {
      const at = now();
      if (bench.drawn === null && document.body && document.body.textContent.includes('Row 9999')) {
        bench.drawn = performance.now();
        requestAnimationFrame(() => { bench.painted = performance.now(); });
      }
      for (const record of records) {
        const nodes = record.type === 'characterData' ? [record.target] : [...record.addedNodes];
        for (const node of nodes) {
          const found = /Field (\d+)/.exec(node.textContent.slice(0, 200));
          if (found && !(found[1] in bench.seen)) {
            bench.seen[found[1]] = at;
            requestAnimationFrame(() => { bench.framed[found[1]] = now(); });
          }
        }
      }
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
  let bytes = 0;
  page.on('websocket', (socket) => socket.on('framereceived', (frame) => {
    bytes += typeof frame.payload === 'string' ? Buffer.byteLength(frame.payload) : frame.payload.length;
  }));
  await page.goto(address);
  await page.waitForFunction(() => window.vexoBench.painted !== null, null, { timeout: 60000 });
  const paint = await page.evaluate(() => ({
    shell: performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd,
    drawn: window.vexoBench.drawn,
    painted: window.vexoBench.painted,
    firstPageBytes: 0,
  }));
  paint.firstPageBytes = bytes;

  const toDOM = [], toFrame = [], sent = [];
  for (let n = 1; n <= changes; ++n) {
    await new Promise((resolve) => setTimeout(resolve, 20));
    bytes = 0;
    app.stdin.write(n + '\n');
    await page.waitForFunction((key) => key in window.vexoBench.framed, String(n), { polling: 'raf' });
    await new Promise((resolve) => setTimeout(resolve, 20));
    const seen = await page.evaluate((key) => [window.vexoBench.seen[key], window.vexoBench.framed[key]], String(n));
    toDOM.push(seen[0] - changed.get(n));
    toFrame.push(seen[1] - changed.get(n));
    sent.push(bytes);
  }
  const ms = (value) => value.toFixed(2) + ' ms';
  console.log(`after navigation: shell page loaded ${ms(paint.shell)}, whole window (10,001 rows) in the DOM ${ms(paint.drawn)}, ` +
              `its first frame ${ms(paint.painted)}; first drawing ${paint.firstPageBytes} bytes`);
  console.log(`one-field change, ${changes} times: model to DOM median ${ms(median(toDOM))}, p95 ${ms(percentile(toDOM, 0.95))}, ` +
              `max ${ms(Math.max(...toDOM))}; to the next frame median ${ms(median(toFrame))}, p95 ${ms(percentile(toFrame, 0.95))}; ` +
              `bytes sent median ${median(sent)}, max ${Math.max(...sent)}`);
} finally {
  await browser.close();
  app.stdin.end();
  await new Promise((resolve) => app.once('exit', resolve));
}
