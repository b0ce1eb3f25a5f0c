// Views coming and going in the page, as the browser tests watch them: every view the page marks
// entering or leaving is noted with the animations it runs and the looks its properties name, and
// one view may be held part way into its entrance, to be pictured and measured there, then let go.

// Starts noting, in the page (again after each load).
export async function watchMotion(page) {
  await page.evaluate(() => {
    if (window.vxMotion) return;
    const noted = [];
    const hold = { text: null, at: 0, held: null };
    // A view's name: its own accessibility label, else the first one inside it.
    const labelOf = (node) => {
      const named = node.hasAttribute('aria-label') ? node : node.querySelector('[aria-label]');
      return named ? named.getAttribute('aria-label') : '';
    };
    const note = (node, phase) => {
      const style = getComputedStyle(node);
      const animations = node.getAnimations();
      noted.push({
        phase,
        text: node.innerText.trim().slice(0, 60),
        label: labelOf(node),
        names: animations.map((animation) => animation.animationName),
        easing: style.getPropertyValue('--vx-motion-easing').trim(),
        time: style.getPropertyValue('--vx-motion-time').trim(),
        from: style.getPropertyValue('--vx-in-transform').trim(),
        to: style.getPropertyValue('--vx-out-transform').trim(),
        origin: style.transformOrigin,
        bounces: [...node.querySelectorAll('.vx-bounce')].map((symbol) => symbol.getAnimations().map((a) => a.animationName).join(',')),
      });
      if (phase === 'enter' && hold.text && !hold.held && (node.innerText.includes(hold.text) || labelOf(node).includes(hold.text))) {
        for (const animation of animations) {
          animation.pause();
          animation.currentTime = hold.at;
        }
        hold.held = node;
      }
    };
    new MutationObserver((records) => {
      for (const record of records) {
        const node = record.target;
        if (record.type !== 'attributes' || node.nodeType !== 1 || !node.hasAttribute('data-motion')) continue;
        const was = record.oldValue || '';
        if (node.classList.contains('vx-entering') && !was.includes('vx-entering')) note(node, 'enter');
        if (node.classList.contains('vx-leaving') && !was.includes('vx-leaving')) note(node, 'leave');
      }
    }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ['class'], attributeOldValue: true });
    window.vxMotion = { noted, hold };
  });
}

// What was noted so far.
export function motions(page) {
  return page.evaluate(() => window.vxMotion.noted);
}

// The next view entering with `text` in it or in its name stops `at` milliseconds into its entrance.
export function holdEntering(page, text, at) {
  return page.evaluate(([want, ms]) => Object.assign(window.vxMotion.hold, { text: want, at: ms, held: null }), [text, at]);
}

// The box of the held view, once one is held.
export async function heldBox(page) {
  await page.waitForFunction(() => window.vxMotion.hold.held);
  return page.evaluate(() => {
    const box = window.vxMotion.hold.held.getBoundingClientRect();
    return { left: box.left, right: box.right, top: box.top, bottom: box.bottom, width: box.width };
  });
}

// Lets the held view finish its entrance.
export function letGo(page) {
  return page.evaluate(() => {
    const { hold } = window.vxMotion;
    if (hold.held) for (const animation of hold.held.getAnimations()) animation.play();
    Object.assign(hold, { text: null, held: null });
  });
}
