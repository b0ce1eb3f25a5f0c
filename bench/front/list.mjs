// Drives ListApp (testing/front) in headless Chromium: a list of 100 rows and one of 1,000,000, each
// kept at its end, in the same run. For each: the time from navigation to its last row in the DOM
// and to the frame after it, with the bytes of that first drawing; then 50 rows appended one at a
// time, the time from the model's change (the program's wall clock) to the new row in the DOM
// (the page's wall clock, same machine) and the bytes the front sent for it.
//   node bench/front/list.mjs [build/bench/test-programs/ListApp]
// Chromium is Debian's; playwright-core comes from testing/front (scripts/setup installs it).

import { spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

const source = path.dirname(path.dirname(path.dirname(fileURLToPath(import.meta.url))));
const program = process.argv[2] ?? path.join(source, 'build/bench/test-programs/ListApp');
process.env.VEXO_PLAYWRIGHT ??= path.join(source, 'testing/front/node_modules/playwright-core');
const { launchChromium } = await import(path.join(source, 'testing/front/workbench.mjs'));
const appends = 50;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function measure(browser, rows) {
  const app = spawn(program, [String(rows)], { stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => app.once('exit', resolve));
  const lines = readline.createInterface({ input: app.stdout });
  const waiting = [];
  lines.on('line', (line) => { if (waiting.length) waiting.shift()(line); });
  const next = () => new Promise((resolve) => waiting.push(resolve));
  const address = await next();
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  try {
    // The wall-clock time each row first shows in the DOM.
    await page.addInitScript(() => {
      const bench = { seen: {}, drawn: null, painted: null };
      window.vexoBench = bench;
      new MutationObserver((records) => {
        const at = performance.timeOrigin + performance.now();
        for (const record of records)
          for (const node of record.addedNodes)
            for (const found of (node.textContent || '').matchAll(/Row (\d+)/g))
              if (!(found[1] in bench.seen)) bench.seen[found[1]] = at;
      }).observe(document, { subtree: true, childList: true });
    });
    let bytes = 0;
    page.on('websocket', (socket) => socket.on('framereceived', (frame) => {
      bytes += typeof frame.payload === 'string' ? Buffer.byteLength(frame.payload) : frame.payload.length;
    }));
    const started = Date.now();
    await page.goto(address);
    await page.waitForFunction((last) => String(last) in window.vexoBench.seen, rows - 1, { polling: 'raf', timeout: 120000 });
    const drawn = Date.now() - started;
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    const painted = Date.now() - started;
    const firstBytes = bytes;

    const toDOM = [], sent = [];
    for (let n = 1; n <= appends; ++n) {
      await new Promise((resolve) => setTimeout(resolve, 20));
      bytes = 0;
      const answer = next();
      app.stdin.write('append\n');
      const [, count, at] = (await answer).split(' ').map(Number);
      const row = String(count - 1);
      await page.waitForFunction((key) => key in window.vexoBench.seen, row, { polling: 'raf' });
      await new Promise((resolve) => setTimeout(resolve, 20));
      toDOM.push(await page.evaluate((key) => window.vexoBench.seen[key], row) - at / 1000);
      sent.push(bytes);
    }
    return { rows, drawn, painted, firstBytes, append: median(toDOM), appendBytes: median(sent) };
  } finally {
    await page.close();
    app.stdin.end();
    await exited;
  }
}

const browser = await launchChromium();
try {
  const short = await measure(browser, 100);
  const long = await measure(browser, 1000000);
  for (const run of [short, long])
    console.log(`${run.rows.toLocaleString('en')} rows: last row in the DOM ${run.drawn} ms after navigation, its frame ` +
                `${run.painted} ms, first drawing ${run.firstBytes} bytes; one row appended, model to DOM median ` +
                `${run.append.toFixed(2)} ms, ${run.appendBytes} bytes sent`);
  console.log(`1,000,000 against 100 rows: first drawing ×${(long.drawn / short.drawn).toFixed(2)}, ` +
              `append ×${(long.append / short.append).toFixed(2)}`);
} finally {
  await browser.close();
}
