// The layout check every browser test runs on the pages it shows: the faults a person sees at once
// whatever the page holds. `layoutFaults(page)` lists them (empty when the page is laid out well);
// `checkLayout(page, name)` fails with that list. A fault names the rule it breaks:
//   window    the document, or the page's root, is taller or wider than the viewport, or scrolled;
//   overlap   two visible texts overlap and neither holds the other;
//   cramped   a text sits in a box narrower than one of its characters;
//   clipped   a text is cut with no ellipsis to show it;
//   sheet     an open sheet or dialog is not on top at its centre, or shows the page through it;
//   control   a control lies outside the viewport and no scroll view (or canvas that pans) can bring it in.

import assert from 'node:assert/strict';

// Runs in the page: plain browser code with no closure over the test's variables.
function faultsInPage() {
  const faults = [];
  const width = innerWidth, height = innerHeight;
  const label = (node) => {
    const text = (node.getAttribute('aria-label') || node.getAttribute('placeholder') || node.textContent || '').trim();
    return node.tagName.toLowerCase() + ' "' + text.replace(/\s+/g, ' ').slice(0, 40) + '"';
  };
  const round = (box) => [box.left, box.top, box.width, box.height].map(Math.round).join(',');

  // (a) The window never scrolls: the document and the page's root both fit the viewport.
  const root = document.scrollingElement || document.documentElement;
  if (root.scrollHeight > height + 1 || root.scrollWidth > width + 1 || scrollX !== 0 || scrollY !== 0 ||
      document.body.scrollTop !== 0 || document.body.scrollLeft !== 0)
    faults.push('window: the document is ' + root.scrollWidth + '×' + root.scrollHeight + ' in a ' + width + '×' + height + ' viewport');
  const pageRoot = document.getElementById('vx-page');
  if (pageRoot && (pageRoot.scrollHeight > pageRoot.clientHeight + 1 || pageRoot.scrollWidth > pageRoot.clientWidth + 1 ||
                   pageRoot.scrollTop !== 0 || pageRoot.scrollLeft !== 0))
    faults.push('window: the page root holds ' + pageRoot.scrollWidth + '×' + pageRoot.scrollHeight + ' in ' +
                pageRoot.clientWidth + '×' + pageRoot.clientHeight);

  const style = (node) => getComputedStyle(node);
  const scrolls = (value) => value === 'auto' || value === 'scroll';
  const clips = (value) => value !== 'visible';
  // The part of a box its clipping ancestors leave visible (null when none is).
  const visiblePart = (node) => {
    let box = node.getBoundingClientRect();
    let rect = { left: box.left, top: box.top, right: box.right, bottom: box.bottom };
    for (let up = node.parentElement; up && up !== document.body; up = up.parentElement) {
      const s = style(up);
      if (!clips(s.overflowX) && !clips(s.overflowY)) continue;
      const around = up.getBoundingClientRect();
      if (clips(s.overflowX)) rect = { ...rect, left: Math.max(rect.left, around.left), right: Math.min(rect.right, around.right) };
      if (clips(s.overflowY)) rect = { ...rect, top: Math.max(rect.top, around.top), bottom: Math.min(rect.bottom, around.bottom) };
    }
    rect = { left: Math.max(rect.left, 0), top: Math.max(rect.top, 0), right: Math.min(rect.right, width), bottom: Math.min(rect.bottom, height) };
    return rect.right - rect.left > 0.5 && rect.bottom - rect.top > 0.5 ? rect : null;
  };
  const shown = (node) => node.checkVisibility({ opacityProperty: true, visibilityProperty: true }) &&
    node.getBoundingClientRect().width > 0 && node.getBoundingClientRect().height > 0;

  // An open sheet or dialog covers what lies under it: only its own texts and controls are looked at.
  const dialogs = [...document.querySelectorAll('[role="dialog"]')].filter(shown);
  const modal = [...document.querySelectorAll('.vx-backdrop')].filter(shown).pop() || null;
  const looked = (node) => !modal || modal.contains(node);

  // The texts: each text node's own element, with what is left visible of it.
  const texts = [];
  const walker = document.createTreeWalker(pageRoot || document.body, NodeFilter.SHOW_TEXT);
  const seen = new Set();
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!node.data.trim()) continue;
    let owner = node.parentElement;
    // A text cut in its middle is one text of two halves.
    const cut = owner.closest('.vx-cut-middle');
    if (cut) owner = cut;
    if (seen.has(owner) || !looked(owner) || owner.closest('svg,textarea,option,.vx-terminal,[aria-hidden="true"]')) continue;
    seen.add(owner);
    if (!shown(owner)) continue;
    const part = visiblePart(owner);
    if (part) texts.push({ node: owner, part, box: owner.getBoundingClientRect() });
  }

  // Whether a box is drawn at a point: no painted box that does not hold it lies over it there.
  const painted = (node) => {
    const s = style(node);
    return (s.backgroundColor !== 'rgba(0, 0, 0, 0)' && s.backgroundColor !== 'transparent') || s.backgroundImage !== 'none';
  };
  const drawnAt = (node, x, y) => {
    for (const hit of document.elementsFromPoint(x, y)) {
      if (node.contains(hit)) return true;
      if (painted(hit) && !hit.contains(node)) return false;
    }
    return true;
  };

  // (b) Overlapping texts: neither holds the other, and both are drawn where they overlap (a card
  // over the page hides the texts under it).
  for (let i = 0; i < texts.length; ++i) {
    for (let j = i + 1; j < texts.length; ++j) {
      const a = texts[i], b = texts[j];
      if (a.node.contains(b.node) || b.node.contains(a.node)) continue;
      const left = Math.max(a.part.left, b.part.left), right = Math.min(a.part.right, b.part.right);
      const top = Math.max(a.part.top, b.part.top), bottom = Math.min(a.part.bottom, b.part.bottom);
      if (right - left <= 2 || bottom - top <= 2) continue;
      const x = (left + right) / 2, y = (top + bottom) / 2;
      if (drawnAt(a.node, x, y) && drawnAt(b.node, x, y))
        faults.push('overlap: ' + label(a.node) + ' at ' + round(a.box) + ' and ' + label(b.node) + ' at ' + round(b.box));
    }
  }

  for (const { node, box } of texts) {
    const s = style(node);
    const em = parseFloat(s.fontSize) || 13;
    // (c) A box narrower than one character: the text stands in a column of letters, or in nothing.
    if (box.width < em * 0.5 && node.textContent.trim().length > 0)
      faults.push('cramped: ' + label(node) + ' is ' + box.width.toFixed(1) + ' px wide');
    // A text cut in its middle shows its halves only when the whole does not fit.
    const halves = node.classList.contains('vx-cut-middle') && node.querySelector('.vx-halves');
    if (halves && (style(halves).visibility === 'visible') !== (node.scrollWidth > node.clientWidth + 0.5))
      faults.push('clipped: ' + label(node) + (node.scrollWidth > node.clientWidth + 0.5 ? ' is cut with no ellipsis' : ' is cut in its middle though it fits'));
    // Clipped by itself with no ellipsis, or by a box around it that does not scroll.
    const ellipsis = s.textOverflow === 'ellipsis' || s.webkitLineClamp !== 'none' || halves;
    if (!ellipsis && clips(s.overflowX) && node.scrollWidth > node.clientWidth + 1)
      faults.push('clipped: ' + label(node) + ' shows ' + node.clientWidth + ' of ' + node.scrollWidth + ' px');
    if (ellipsis) continue;
    // Across: a box that scrolls sideways brings the rest in; one that scrolls only down clips.
    for (let up = node.parentElement; up && up !== pageRoot; up = up.parentElement) {
      const around = style(up);
      if (scrolls(around.overflowX)) break;
      if (!clips(around.overflowX)) continue;
      // A view that takes the wheel itself (a zooming picture) pans what it clips into view.
      if (up.closest('.vx-surface[data-pointer]')) break;
      const edge = up.getBoundingClientRect();
      if (box.right > edge.right + 1.5 || box.left < edge.left - 1.5) {
        faults.push('clipped: ' + label(node) + ' at ' + round(box) + ' is cut by ' + label(up) + ' at ' + round(edge));
        break;
      }
    }
  }

  // (d) Every open sheet or dialog is on top at its centre, and opaque: the first painted box under
  // points inside it is its own.
  for (const dialog of dialogs) {
    if (modal && !modal.contains(dialog)) continue;
    const box = dialog.getBoundingClientRect();
    const x = box.left + box.width / 2, y = box.top + box.height / 2;
    const top = document.elementFromPoint(x, y);
    if (!top || !dialog.contains(top)) {
      faults.push('sheet: ' + label(dialog) + ' lies under ' + (top ? label(top) : 'nothing') + ' at its centre');
      continue;
    }
    for (const [fx, fy] of [[0.5, 0.5], [0.2, 0.8], [0.8, 0.2]]) {
      const stack = document.elementsFromPoint(box.left + box.width * fx, box.top + box.height * fy);
      const first = stack.find(painted);
      // Its own: a box inside it, or the sheet that holds it (a sheet's content names itself too).
      if (first && !dialog.contains(first) && !(first.contains(dialog) && first.matches('[role="dialog"]'))) {
        faults.push('sheet: ' + label(dialog) + ' shows ' + label(first) + ' through it');
        break;
      }
    }
  }

  // (e) Controls the person cannot reach: outside the viewport with no scroll view that brings them in.
  const controls = [...(pageRoot || document.body).querySelectorAll('button,input,textarea,select,summary,[role="button"],[role="tab"]')];
  const reachable = (node) => {
    const box = node.getBoundingClientRect();
    const inside = box.right > 0 && box.bottom > 0 && box.left < width && box.top < height;
    if (inside) return true;
    for (let up = node.parentElement; up && up !== document.body; up = up.parentElement) {
      const s = style(up);
      const sideways = scrolls(s.overflowX) && up.scrollWidth > up.clientWidth;
      const down = scrolls(s.overflowY) && up.scrollHeight > up.clientHeight;
      // A view that takes the wheel itself (a canvas) pans what it holds into view.
      if (sideways || down || up.matches('.vx-surface[data-pointer]')) return reachable(up);
    }
    return false;
  };
  for (const control of controls) {
    if (!looked(control) || !shown(control) || control.closest('.vx-context-menu,[hidden]')) continue;
    if (!reachable(control)) faults.push('control: ' + label(control) + ' at ' + round(control.getBoundingClientRect()) + ' cannot be reached');
  }
  return faults;
}

export async function layoutFaults(page) {
  // Scroll timelines (a text cut in its middle) take a redraw's state on the frame after it.
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  return page.evaluate(faultsInPage);
}

// The faults still there after a while: on a loaded machine a page can take several frames to
// settle (a scroll timeline behind its redraw).
export function settledLayoutFaults(page) {
  return settledFaults(() => layoutFaults(page));
}

// What `measure()` finds still there after a while: measured again while it finds faults, for up
// to five seconds.
export async function settledFaults(measure) {
  let faults = await measure();
  for (const givenUp = Date.now() + 5000; faults.length > 0 && Date.now() < givenUp;) faults = await measure();
  return faults;
}

// Fails, naming the page, when the page shows any layout fault.
export async function checkLayout(page, name) {
  const faults = await settledLayoutFaults(page);
  assert.deepEqual(faults, [], 'the layout of ' + name + ' is faulty:\n' + faults.join('\n'));
}
