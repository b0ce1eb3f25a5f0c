// The view pieces' gallery pages (written by ViewPiecesGalleryTest) in headless Chromium at
// 1440×900, each in its own scheme, through the layout check every browser test runs; the
// screenshots are kept beside the pages.

import { spawnSync } from 'node:child_process';
import path from 'node:path';
import fs from 'node:fs';
import { checkLayout } from '../../../../testing/front/layout.mjs';

const { chromium } = await import(path.join(process.env.VEXO_PLAYWRIGHT, 'index.mjs'));
const folder = process.env.VEXO_TEST_OUTPUT;

// The pages, written afresh.
const written = spawnSync(process.env.VEXO_UI_TESTS, ['--gtest_filter=ViewPiecesGallery.*'], { stdio: 'inherit' });
if (written.status !== 0) throw new Error('the gallery test failed');

const browser = await chromium.launch({
  executablePath: '/usr/lib/chromium/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run',
    '--disable-sync', '--disable-extensions', '--disable-dev-shm-usage',
    '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1 , EXCLUDE localhost'],
});
try {
  for (const scheme of ['light', 'dark']) {
    const file = path.join(folder, 'view-pieces-' + scheme + '.html');
    if (!fs.existsSync(file)) throw new Error('no gallery page at ' + file);
    const page = await browser.newPage({ viewport: { width: 1440, height: 900 }, colorScheme: scheme });
    await page.goto('file://' + file);
    await checkLayout(page, 'the view pieces in the ' + scheme + ' scheme');
    // The ring draws its trimmed part, and the slider's knob sits along its track.
    const dashes = await page.$$eval('circle[stroke-dasharray]', (circles) => circles.length);
    if (dashes < 2) throw new Error('the rings draw no trimmed circles');
    const sliders = await page.$$eval('[role="slider"]', (nodes) => nodes.map((node) => node.getBoundingClientRect().width));
    if (sliders.length !== 3 || sliders.some((width) => width < 60)) throw new Error('sliders of widths ' + sliders.join(', '));
    await page.screenshot({ path: path.join(folder, 'view-pieces-' + scheme + '-layout.png') });
    await page.close();
  }
} finally {
  await browser.close();
}
