// Drives FrameBenchApp in headless Chromium: a window mirror's 800 by 600 frames on the page. One
// frame at a time, 100 times: the time from the mirror's new picture (the program's wall clock) to
// the picture drawn on the page's canvas (the page's wall clock, same machine) and the bytes sent
// for it. Then frames given at 60 a second for 3 seconds: how many the page drew.
//   node bench/front/frames.mjs [build/bench/bench/FrameBenchApp]
// Chromium is Debian's; playwright-core comes from testing/front (scripts/setup installs it).

import { spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

const source = path.dirname(path.dirname(path.dirname(fileURLToPath(import.meta.url))));
const program = process.argv[2] ?? path.join(source, 'build/bench/bench/FrameBenchApp');
const { chromium } = await import(path.join(source, 'testing/front/node_modules/playwright-core/index.mjs'));
const single = 100;

const app = spawn(program, [], { stdio: ['pipe', 'pipe', 'inherit'] });
const lines = readline.createInterface({ input: app.stdout });
const waiting = [];
const framed = new Map();
lines.on('line', (line) => {
  const found = /^framed (\d+) (\d+)$/.exec(line);
  if (found) framed.set(Number(found[1]), Number(found[2]) / 1000);
  else if (waiting.length) waiting.shift()(line);
});
const address = await new Promise((resolve) => waiting.push(resolve));
const encode = (await new Promise((resolve) => waiting.push(resolve))).split(' ').slice(1).map(Number);

const browser = await chromium.launch({
  executablePath: '/usr/lib/chromium/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run',
    '--disable-extensions', '--disable-dev-shm-usage'],
});
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  // Each drawing of the canvas is noted with the wall-clock time, by the count of frames drawn.
  await page.addInitScript(() => {
    const bench = { drawn: {} };
    window.vexoBench = bench;
    new MutationObserver((records) => {
      const at = performance.timeOrigin + performance.now();
      for (const record of records)
        if (record.attributeName === 'data-frames') bench.drawn[record.target.dataset.frames] = at;
    }).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-frames'] });
  });
  let bytes = 0;
  page.on('websocket', (socket) => socket.on('framereceived', (frame) => {
    if (typeof frame.payload !== 'string') bytes += frame.payload.length;
  }));
  await page.goto(address);
  await page.waitForFunction(() => document.querySelector('canvas.vx-frame'), null, { timeout: 60000 });
  await new Promise((resolve) => setTimeout(resolve, 500));
  const drawnSoFar = () => page.evaluate(() => Number(document.querySelector('canvas.vx-frame').dataset.frames || 0));

  const latency = [], sent = [];
  for (let n = 1; n <= single; ++n) {
    const before = await drawnSoFar();
    bytes = 0;
    app.stdin.write(n + '\n');
    await page.waitForFunction((count) => Number(document.querySelector('canvas.vx-frame').dataset.frames || 0) > count, before,
      { polling: 'raf' });
    await new Promise((resolve) => setTimeout(resolve, 20));
    const at = await page.evaluate((count) => window.vexoBench.drawn[String(count + 1)], before);
    latency.push(at - framed.get(n));
    sent.push(bytes);
  }

  const start = await drawnSoFar();
  const given = 180;
  for (let n = 0; n < given; ++n) {
    app.stdin.write(single + 1 + n + '\n');
    await new Promise((resolve) => setTimeout(resolve, 1000 / 60));
  }
  await new Promise((resolve) => setTimeout(resolve, 500));
  const drawn = (await drawnSoFar()) - start;

  const ms = (value) => value.toFixed(2) + ' ms';
  console.log(`one 800x600 mirror frame: encoded in ${(encode[0] / 1000).toFixed(2)} ms (median of 30), ` +
              `${encode[2]} bytes sent instead of ${encode[1]} raw`);
  console.log(`one frame at a time, ${single} times: picture to canvas median ${ms(median(latency))}, ` +
              `p95 ${ms(percentile(latency, 0.95))}, max ${ms(Math.max(...latency))}; bytes sent median ${median(sent)}`);
  console.log(`${given} frames at 60 a second: ${drawn} drawn (the latest waiting frame replaces the one before)`);
} finally {
  await browser.close();
  app.stdin.end();
  await new Promise((resolve) => app.once('exit', resolve));
}
