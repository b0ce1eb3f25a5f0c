// The looks a browser test puts a view through: every style that Settings › General offers, in
// the light and the dark scheme. `everyLook(bench, page, name)` goes through each at the window size
// in use and, for each, runs the layout check, measures the contrast of every visible text against
// what is drawn under it (WCAG's ratio; see `minimumContrast`) and keeps a screenshot in
// the test's output folder; it leaves the page in the style and scheme it found it in, and fails
// with every fault of every look. The styles are switched as a person would, through the Settings
// window; the scheme is the browser's, which the page tells the host, and the host draws the page
// again in it. A test that loads the style plug-ins names `styleLibraries` among its libraries.

import assert from 'node:assert/strict';

import { settledFaults, settledLayoutFaults } from './layout.mjs';

// The plug-ins that bring the styles beside the default one.
export const styleLibraries = ['libSleek.so', 'libSnugfit.so'];

// The lowest contrast the ink of a text (its colour at full strength) may have against what is
// drawn under it: WCAG's level for large text and for the parts of controls. The styles make their
// fainter tiers of text (tertiary text, hints, times) by lowering the ink's opacity, which puts them
// below that level by design; as drawn, a text must still stand apart from what is under it by
// `minimumDrawnContrast`, which every tier of every style reaches (the faintest, about 1.7:1).
export const minimumContrast = 3;
export const minimumDrawnContrast = 1.5;

export async function openSettings(page) {
  await page.keyboard.press('Control+Comma');
  const settings = page.getByRole('group', { name: 'Settings' });
  await settings.waitFor();
  return settings;
}

export async function closeSettings(page, settings) {
  await page.keyboard.press('Escape');
  await settings.waitFor({ state: 'detached' });
}

// The rows of the General pane's style list: their titles in order, and the one chosen.
async function styleRows(settings) {
  await settings.getByText('General', { exact: true }).click();
  await settings.getByText('Claude Code program', { exact: true }).waitFor();
  return settings.evaluate((group) => {
    const texts = [...group.querySelectorAll('.vx-text')];
    const heading = texts.find((text) => text.textContent === 'Style');
    const next = texts.find((text) => text.textContent === 'Claude Code program');
    const top = heading.getBoundingClientRect().bottom, bottom = next.getBoundingClientRect().top;
    // The pane's own column: the list of panes beside it has rows at the same heights.
    const left = heading.getBoundingClientRect().left - 24;
    const rows = [...group.querySelectorAll('button')].filter((button) => {
      const box = button.getBoundingClientRect();
      return box.top >= top - 1 && box.bottom <= bottom + 1 && box.left >= left && button.querySelector('.vx-text');
    });
    const title = (row) => row.querySelector('.vx-text').textContent;
    const chosen = rows.find((row) => row.closest('[aria-selected="true"]') || row.querySelector('[aria-selected="true"]'));
    return { titles: rows.map(title), chosen: chosen ? title(chosen) : null };
  });
}

// Picks the style in the open Settings, and waits until its row shows it chosen (the theme is
// published on the turn after the setting changes, before the host takes the next key).
async function pickStyle(settings, title) {
  await settings.getByText(title, { exact: true }).click();
  await settings.page().waitForFunction(([group, wanted]) => [...group.querySelectorAll('[aria-selected="true"]')]
    .some((row) => [...row.querySelectorAll('.vx-text')].some((text) => text.textContent === wanted)),
  [await settings.elementHandle(), title]);
}

// Chooses the style through the Settings window, as a person would.
export async function chooseStyle(page, title) {
  const settings = await openSettings(page);
  await styleRows(settings);
  await pickStyle(settings, title);
  await closeSettings(page, settings);
}

// Runs in the page: the contrast of each visible text (or of those inside `within`) against what
// is drawn under it, as WCAG reckons it. The colour under a text is that of the painted boxes at
// its first line, laid over one another from the bottom up; a text another box covers there is left
// out, and so is one drawn over a picture, whose colours are not known here (unless
// `overPictures`, when the picture is passed over as if it were not there).
function contrastsInPage([within, overPictures]) {
  const paint = document.createElement('canvas').getContext('2d');
  // Any CSS colour as [r, g, b, a], through the canvas, which writes it as #rrggbb or rgba().
  const rgba = (text) => {
    paint.fillStyle = 'rgba(0, 0, 0, 0)';
    paint.fillStyle = text;
    const value = paint.fillStyle;
    if (value.startsWith('#')) return [1, 3, 5].map((at) => parseInt(value.slice(at, at + 2), 16)).concat(1);
    const [r, g, b, a = 1] = value.match(/[\d.]+/g).map(Number);
    return value.startsWith('color(') ? [r * 255, g * 255, b * 255, a] : [r, g, b, a];
  };
  const luminance = ([r, g, b]) => {
    const linear = (c) => (c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
  };
  const over = ([r, g, b, a], [br, bg, bb]) => [r * a + br * (1 - a), g * a + bg * (1 - a), b * a + bb * (1 - a), 1];
  const styles = new Map();
  const styleOf = (node) => {
    if (!styles.has(node)) styles.set(node, getComputedStyle(node));
    return styles.get(node);
  };
  const opacities = new Map();
  const opacity = (node) => {
    if (!node) return 1;
    if (!opacities.has(node)) opacities.set(node, Number(styleOf(node).opacity) * opacity(node.parentElement));
    return opacities.get(node);
  };
  // A gradient counts as the mean of its colours.
  const gradient = (image) => {
    const stops = (image.match(/rgba?\([^)]*\)/g) || []).map(rgba);
    if (!stops.length) return null;
    return [0, 1, 2, 3].map((channel) => stops.reduce((sum, stop) => sum + stop[channel], 0) / stops.length);
  };
  const picture = (node, style) => node.matches('img,canvas,video,iframe') || /url\(/.test(style.backgroundImage);
  const painted = (style) => rgba(style.backgroundColor)[3] > 0 || style.backgroundImage !== 'none';

  // The colour drawn under (x, y) beneath `owner`; null when a box covers the text there or a
  // picture lies under it.
  const under = (x, y, owner) => {
    const stack = document.elementsFromPoint(x, y);
    const at = stack.indexOf(owner);
    if (at < 0) return null;
    for (const node of stack.slice(0, at))
      if (!owner.contains(node) && !node.contains(owner) && painted(styleOf(node))) return null;
    const layers = [];
    for (const node of stack.slice(at)) {
      if (node !== owner && owner.contains(node)) continue;
      const style = styleOf(node);
      if (picture(node, style)) {
        if (!overPictures) return null;
        continue;
      }
      let colour = rgba(style.backgroundColor);
      if (style.backgroundImage !== 'none') {
        const mean = gradient(style.backgroundImage);
        if (!mean) return null;
        colour = colour[3] > 0 ? over(mean, colour).slice(0, 3).concat(Math.max(colour[3], mean[3])) : mean;
      }
      colour[3] *= opacity(node);
      if (colour[3] <= 0) continue;
      layers.push(colour);
      if (colour[3] >= 0.999) break;
    }
    let result = rgba(getComputedStyle(document.documentElement).backgroundColor);
    if (result[3] < 1) result = over(result, [255, 255, 255]);
    for (const layer of layers.reverse()) result = over(layer, result);
    return result;
  };

  const root = within ? [...document.querySelectorAll(within)] : [document.getElementById('vx-page') || document.body];
  const measured = [];
  const seen = new Set();
  for (const top of root) {
    const walker = document.createTreeWalker(top, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.data.trim()) continue;
      const owner = node.parentElement;
      if (seen.has(owner) || owner.closest('svg,textarea,option,.vx-terminal,[aria-hidden="true"],[disabled],[aria-disabled="true"]')) continue;
      seen.add(owner);
      if (!owner.checkVisibility({ opacityProperty: true, visibilityProperty: true })) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      const line = [...range.getClientRects()].find((box) => box.width > 1 && box.height > 1 &&
        box.right > 0 && box.bottom > 0 && box.left < innerWidth && box.top < innerHeight);
      if (!line) continue;
      const style = styleOf(owner);
      const text = rgba(style.color);
      text[3] *= opacity(owner);
      if (text[3] < 0.05) continue;
      const x = Math.min(Math.max(line.left + Math.min(line.width / 2, 6), 0), innerWidth - 1);
      const y = Math.min(Math.max(line.top + line.height / 2, 0), innerHeight - 1);
      const background = under(x, y, owner);
      if (!background) continue;
      const ratio = (colour) => {
        const [a, b] = [luminance(over(colour, background)), luminance(background)].sort((p, q) => q - p);
        return (a + 0.05) / (b + 0.05);
      };
      measured.push({ text: node.data.trim().replace(/\s+/g, ' ').slice(0, 40), ratio: ratio(text), inkRatio: ratio([...text.slice(0, 3), 1]),
        color: style.color, under: 'rgb(' + background.slice(0, 3).map(Math.round).join(', ') + ')',
        at: [Math.round(line.left), Math.round(line.top)] });
    }
  }
  return measured;
}

// The contrast of each visible text (of those inside elements matching `within`), as
// { text, ratio (as drawn), inkRatio (its colour at full strength), color, under, at }.
export async function textContrasts(page, { within = null, overPictures = false } = {}) {
  // Every box takes part in finding what lies under a point, also those that let clicks through.
  const rule = await page.addStyleTag({ content: '* { pointer-events: auto !important; }' });
  try {
    return await page.evaluate(contrastsInPage, [within, overPictures]);
  } finally {
    await rule.evaluate((node) => node.remove());
  }
}

// The texts whose ink, or whose colour as drawn, stands too little apart from what is under them,
// each told with its colours.
export async function contrastFaults(page) {
  return (await textContrasts(page)).filter((text) => text.inkRatio < minimumContrast || text.ratio < minimumDrawnContrast)
    .map((text) => `contrast: "${text.text}" at ${text.at} is ${text.color} on ${text.under}, ` +
      `${text.inkRatio.toFixed(2)}:1 in full ink, ${text.ratio.toFixed(2)}:1 as drawn`);
}

// The contrast faults still there after a while: a scheme's redraw reaches the page's views in
// turn, and a loaded machine may show a text in its new colour over its old background for a moment.
export function settledContrastFaults(page) {
  return settledFaults(() => contrastFaults(page));
}

// Fails, naming the view, when a text is harder to read than the minimums allow.
export async function checkContrast(page, name) {
  const faults = await settledContrastFaults(page);
  assert.deepEqual(faults, [], `the texts of ${name} are hard to read:\n` + faults.join('\n'));
}

// Shows the page in `scheme` and waits until the host has drawn it in it: most of its texts light
// on dark, dark on light. `settled(scheme)` waits for what the page draws by itself (a canvas).
export async function showScheme(page, scheme, settled = async () => {}) {
  await page.emulateMedia({ colorScheme: scheme });
  await page.waitForFunction((dark) => {
    const canvas = document.createElement('canvas').getContext('2d');
    let light = 0, darkTexts = 0;
    const walker = document.createTreeWalker(document.getElementById('vx-page') || document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.data.trim() || !node.parentElement.checkVisibility()) continue;
      canvas.fillStyle = getComputedStyle(node.parentElement).color;
      const value = canvas.fillStyle;
      const [r, g, b] = value.startsWith('#') ? [1, 3, 5].map((at) => parseInt(value.slice(at, at + 2), 16)) : value.match(/[\d.]+/g).map(Number);
      if (0.2126 * r + 0.7152 * g + 0.0722 * b > 118) ++light;
      else ++darkTexts;
    }
    return light + darkTexts === 0 || (dark ? light > darkTexts : darkTexts > light);
  }, scheme === 'dark');
  await settled(scheme);
}

// Puts the view the page shows through every style and both schemes at the window size in use
// (see above), the screenshots named `<name>-<style>-<scheme>-<width>`. `settingsPage`: the page
// whose Settings window chooses the style, when the view is a window of its own; `ready()` brings
// the view back once the Settings window has closed (a card shown while the pointer rests on its
// icon); `settled`: as for `showScheme`.
export async function everyLook(bench, page, name, { settingsPage = page, ready = async () => {}, settled } = {}) {
  const width = page.viewportSize().width;
  const found = await page.evaluate(() => (matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light'));
  let settings = await openSettings(settingsPage);
  const { titles, chosen } = await styleRows(settings);
  assert.ok(titles.length > 1 && titles.includes(chosen), `the styles offered are ${JSON.stringify(titles)}, chosen ${chosen}`);
  // The style in use comes last, so the page is left in it.
  const order = [...titles.filter((title) => title !== chosen), chosen];
  const faults = [];
  let schemes = [found, found === 'dark' ? 'light' : 'dark'];
  for (const [index, title] of order.entries()) {
    if (index > 0) {
      settings = await openSettings(settingsPage);
      await styleRows(settings);
    }
    await pickStyle(settings, title);
    await closeSettings(settingsPage, settings);
    await ready();
    for (const scheme of schemes) {
      await showScheme(page, scheme, settled);
      const look = `${name} in ${title}, ${scheme}, at ${width}`;
      // Measuring lets every box take the pointer for a moment, which may move what it hovers:
      // pictured and laid out first.
      await bench.shot(page, `${name}-${title.toLowerCase()}-${scheme}-${width}`);
      const seen = [...await settledLayoutFaults(page), ...await settledContrastFaults(page)];
      faults.push(...seen.map((fault) => look + ': ' + fault));
    }
    schemes = schemes.reverse();
  }
  if (schemes[0] !== found) await showScheme(page, found, settled);
  assert.deepEqual(faults, [], `the looks of ${name} are faulty:\n` + faults.join('\n'));
}
