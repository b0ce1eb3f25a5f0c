
// Views that come and go under an animation. The host marks such a view `data-motion`, its custom
// properties naming the looks it comes from and goes to and the timing; the style sheet animates it
// while it is marked "vx-entering" or "vx-leaving" (only its fade when the person prefers reduced
// motion). A leaving view stays on screen, with no ids left for a patch to address, until its
// animation has ended.
'use strict';
(() => {
  const marked = (node) => node.nodeType === 1 && node.hasAttribute('data-motion');

  // The animations the class started on the node itself, not those of what it holds.
  function own(node, name) {
    return node.getAnimations().filter((animation) => animation.animationName && animation.animationName.startsWith(name));
  }

  function enter(node) {
    if (!marked(node)) return;
    node.classList.add('vx-entering');
    const running = own(node, 'vx-enter');
    if (!running.length) {
      node.classList.remove('vx-entering');
      return;
    }
    Promise.all(running.map((animation) => animation.finished)).then(
      () => node.classList.remove('vx-entering'), () => {});
  }

  // Whether the node goes out animated; the page removes any other at once.
  function leave(node) {
    if (!marked(node) || !node.isConnected) return false;
    node.removeAttribute('id');
    for (const inner of node.querySelectorAll('[id]')) inner.removeAttribute('id');
    node.classList.remove('vx-entering');
    node.classList.add('vx-leaving');
    const running = own(node, 'vx-leave');
    if (!running.length) {
      node.remove();
      return true;
    }
    const gone = () => node.remove();
    Promise.all(running.map((animation) => animation.finished)).then(gone, gone);
    return true;
  }

  // A symbol that plays an effect names the value it follows (`data-effect`). The effect plays when
  // a patch shows, in a place, a value that place did not show before; a whole drawing (a reload, a
  // resync) only notes what it shows, so drawing a symbol anew never plays its effect again.
  let shownEffects = new Map();  // a symbol's place -> the value it shows there
  function placeOf(symbol) {
    const holder = symbol.parentElement && symbol.parentElement.closest('[id]');
    return (holder ? holder.id : '') + ' ' + symbol.dataset.symbol;
  }

  function followEffects(patched) {
    const shown = new Map();
    for (const symbol of document.querySelectorAll('svg[data-effect]')) {
      if (symbol.closest('.vx-leaving')) continue;
      const place = placeOf(symbol), value = symbol.dataset.effect;
      shown.set(place, value);
      if (!patched || shownEffects.get(place) === value) continue;
      symbol.classList.add('vx-playing');
      // Done playing, it stays still wherever a later patch moves it.
      symbol.addEventListener('animationend', () => symbol.classList.remove('vx-playing'), {once: true});
    }
    shownEffects = shown;
  }

  Object.assign(vx.motion, {enter, leave, followEffects});
})();
