// Drives ListApp (testing/front) in headless Chromium: lists of 100, 3,000, 10,000 and 1,000,000
// rows, each kept at its end, in the same run. For each: the time from navigation to its last row
// in the DOM and to the frame after it, with the bytes of that first drawing; then 50 rows appended
// one at a time, the time from the model's change (the program's wall clock) to the new row in the
// DOM (the page's wall clock, same machine), the bytes the front sent for it, and the program's
// processor time per append. The longer lists are set against the 100 rows: an append within 1.5×,
// the first drawing within 2×.
//   node bench/front/list.mjs [build/bench/test-programs/ListApp]
// Chromium is Debian's; playwright-core comes from testing/front (scripts/setup installs it).

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

const source = path.dirname(path.dirname(path.dirname(fileURLToPath(import.meta.url))));
const program = process.argv[2] ?? path.join(source, 'build/bench/test-programs/ListApp');
process.env.VEXO_PLAYWRIGHT ??= path.join(source, 'testing/front/node_modules/playwright-core');
const { launchChromium } = await import(path.join(source, 'testing/front/workbench.mjs'));
const appends = 50;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
// The processor time a process has used, in milliseconds (user and system; clock ticks of 10 ms).
const processorTime = (pid) => {
  const fields = fs.readFileSync('/proc/' + pid + '/stat', 'utf8').split(') ').pop().split(' ');
  return (Number(fields[11]) + Number(fields[12])) * 10;
};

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
    const before = processorTime(app.pid);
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
    const cpu = (processorTime(app.pid) - before) / appends;
    return { rows, drawn, painted, firstBytes, append: median(toDOM), appendBytes: median(sent), cpu };
  } finally {
    await page.close();
    app.stdin.end();
    await exited;
  }
}

const browser = await launchChromium();
try {
  const runs = [];
  for (const rows of [100, 3000, 10000, 1000000]) runs.push(await measure(browser, rows));
  for (const run of runs)
    console.log(`${run.rows.toLocaleString('en')} rows: last row in the DOM ${run.drawn} ms after navigation, its frame ` +
                `${run.painted} ms, first drawing ${run.firstBytes} bytes; one row appended, model to DOM median ` +
                `${run.append.toFixed(2)} ms, ${run.appendBytes} bytes sent, ${run.cpu.toFixed(1)} ms of the program's processor`);
  const [short] = runs;
  for (const run of runs.slice(1))
    console.log(`${run.rows.toLocaleString('en')} against 100 rows: first drawing ×${(run.drawn / short.drawn).toFixed(2)} ` +
                `(goal 2), append to the DOM ×${(run.append / short.append).toFixed(2)} (goal 1.5), processor per append ` +
                `×${(run.cpu / Math.max(short.cpu, 0.1)).toFixed(2)}`);
} finally {
  await browser.close();
}
