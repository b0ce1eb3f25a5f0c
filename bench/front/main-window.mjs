// The time to the first paint of the host's main window: `vexo` runs on an empty temporary home
// with the plug-ins built beside it, and headless Chromium opens the address it prints; the times
// from navigation to the window's toolbar in the DOM and to the frame after it, over 10 loads.
//   node bench/front/main-window.mjs build/release/bin/vexo
// Chromium is Debian's; playwright-core comes from testing/front (scripts/setup installs it).

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const source = path.dirname(path.dirname(path.dirname(fileURLToPath(import.meta.url))));
const program = path.resolve(process.argv[2] ?? path.join(source, 'build/release/bin/vexo'));
const { chromium } = await import(path.join(source, 'testing/front/node_modules/playwright-core/index.mjs'));
const loads = 10;

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'vexo-first-paint-'));
const folder = (name) => {
  const made = path.join(root, name);
  fs.mkdirSync(made, { recursive: true, mode: 0o700 });
  return made;
};
const host = spawn(program, [], {
  env: { ...process.env, VEXO_HOME: folder('home'), XDG_DATA_HOME: folder('data'), XDG_STATE_HOME: folder('state'),
    XDG_RUNTIME_DIR: folder('run'), CLAUDE_CONFIG_DIR: folder('claude'), DISPLAY: '', WAYLAND_DISPLAY: '' },
  stdio: ['ignore', 'pipe', 'inherit'],
});
const address = await new Promise((resolve, reject) => {
  let seen = '';
  host.stdout.on('data', (chunk) => {
    seen += chunk;
    const found = /workbench is at (\S+)/.exec(seen);
    if (found) resolve(found[1]);
  });
  host.on('exit', (code) => reject(new Error('vexo left with ' + code)));
});

const browser = await chromium.launch({
  executablePath: '/usr/lib/chromium/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run',
    '--disable-extensions', '--disable-dev-shm-usage'],
});
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
try {
  const drawn = [], painted = [];
  for (let i = 0; i < loads; ++i) {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.addInitScript(() => {
      window.vexoFirst = { drawn: null, painted: null };
      new MutationObserver(() => {
        if (window.vexoFirst.drawn === null && document.querySelector('[aria-label="Toggle Right Sidebar"]')) {
          window.vexoFirst.drawn = performance.now();
          requestAnimationFrame(() => { window.vexoFirst.painted = performance.now(); });
        }
      }).observe(document, { subtree: true, childList: true });
    });
    await page.goto(address);
    await page.waitForFunction(() => window.vexoFirst.painted !== null, null, { timeout: 30000 });
    const times = await page.evaluate(() => window.vexoFirst);
    drawn.push(times.drawn);
    painted.push(times.painted);
    await page.close();
  }
  const ms = (value) => value.toFixed(1) + ' ms';
  console.log(`main window, ${loads} loads after navigation: in the DOM median ${ms(median(drawn))}, ` +
              `first frame median ${ms(median(painted))} (min ${ms(Math.min(...painted))}, max ${ms(Math.max(...painted))})`);
} finally {
  await browser.close();
  host.kill('SIGTERM');
  await new Promise((resolve) => host.once('exit', resolve));
  fs.rmSync(root, { recursive: true, force: true });
}
