// Drawings and patches: a whole drawing of the window, the patch ops that change it in place (a
// patch that does not fit asks the host to draw the window whole again), the surfaces' content kept
// aside while their place moves, the scroll views and sizes a drawing brings, the window's display,
// and the identity of the elements an event names (data-vx, "v<surface>-<identity>").
'use strict';
(() => {
  const {state, connection, fields, menus, pointer, surfaces} = vx;
  const page = document.getElementById('vx-page');
  let cache = new Map();  // surface key -> its content, while it moves

  const byId = (id) => document.getElementById(id);

  function fragment(html) {
    const template = document.createElement('template');
    template.innerHTML = html;
    return template.content;
  }

  // A path of a drawing, parsed inside an SVG so it is one.
  function svgPath(html) {
    return fragment('<svg xmlns="http://www.w3.org/2000/svg">' + html + '</svg>').firstChild.firstChild;
  }

  function slotsIn(root) {
    const slots = [...root.querySelectorAll('.vx-surface')];
    if (root.classList && root.classList.contains('vx-surface')) slots.unshift(root);
    return slots;
  }

  // Surfaces inside a node that is about to go keep their content aside, to be put back where
  // the new drawing places them.
  function stash(root) {
    for (const slot of slotsIn(root)) {
      if (!slot.firstChild) continue;
      const content = document.createDocumentFragment();
      while (slot.firstChild) content.append(slot.firstChild);
      cache.set(slot.dataset.s, content);
    }
  }

  function fill(root) {
    for (const slot of slotsIn(root)) {
      if (slot.firstChild || !cache.has(slot.dataset.s)) continue;
      const content = cache.get(slot.dataset.s);
      cache.delete(slot.dataset.s);
      slot.append(content);
      fill(slot);
    }
  }

  // A whole drawing (after a reconnection or a resync) keeps the field being typed in; it was drawn
  // after the texts it names were taken.
  function drawPage(message) {
    state.drawn = message.d || 0;
    fields.taken(message.n);
    const kept = fields.focusedField();
    const shown = menus.openMenus();
    // A terminal being typed in keeps the typing too.
    const typing = surfaces.terminalOf(document.activeElement);
    const typingSlot = typing && typing.closest('.vx-surface') ? typing.closest('.vx-surface').id : null;
    cache = new Map();
    state.cellsSent.clear();
    sizesSent.clear();
    state.focusedTerminal = null;
    page.innerHTML = message.html;
    if (kept) fields.keepFocused(page, kept);
    document.title = message.title || 'VEXO';
    settle(page);
    fields.refocus(kept);
    const slot = typingSlot && document.getElementById(typingSlot);
    const terminal = slot && slot.querySelector('.vx-terminal');
    if (terminal) terminal.focus({preventScroll: true});
    menus.settleModal();
    menus.reopenMenus(shown);
    menus.placePopovers();
    vx.motion.followEffects(false);
  }

  function patch(message) {
    state.drawn = message.d || state.drawn;
    try {
      apply(message.ops);
    } catch (failure) {
      // The host logs why, then draws the window whole.
      connection.send({t: 'resync', why: String(failure && failure.message)});
    }
  }

  function put(html, place, kept) {
    const fresh = fragment(html);
    fill(fresh);
    fields.keepFocused(fresh, kept);
    const nodes = [...fresh.childNodes];
    place(fresh);
    for (const node of nodes) if (node.nodeType === 1) settle(node);
    fields.refocus(kept);
    // A dialog, a sheet, a palette or a search that comes takes the keyboard from the view behind it.
    if (menus.topModal()) {
      menus.settleModal();
      return;
    }
    // A field that comes with new content and that its view focuses takes the typing when nothing
    // has it, or a terminal or stream has it. Any other field leaves the keys where they are: a
    // field takes keys only once its view has the focus there or the person puts it there.
    const active = document.activeElement;
    if (!kept && (!active || active === document.body || surfaces.terminalOf(active) || surfaces.streamOf(active))) {
      for (const node of nodes) {
        const field = node.nodeType === 1 ? fields.freshField(node) : null;
        if (field) {
          fields.takeKeyboard(field, {});
          break;
        }
      }
    }
  }

  // Views with a transition come in from their starting look and go out to their ending one;
  // a leaving view has no ids any more, so nothing addresses it while it fades.
  function enter(node) {
    vx.motion.enter(node);
  }

  function leave(node) {
    if (!vx.motion.leave(node)) node.remove();
  }

  function container(key) {
    const node = byId('c' + key) || byId('v' + key);
    if (!node) throw new Error('no node ' + key);
    return node;
  }

  // The field being typed in when a patch removes the node around it, kept to take the place of its
  // twin when the same patch draws it again elsewhere (a list reordered, a row moved).
  let orphan = null;

  function apply(ops) {
    const editing = fields.editableOf(document.activeElement);
    const focused = fields.focusedField();
    const shown = menus.openMenus();
    orphan = null;
    try {
      for (const op of ops) applyOne(op);
    } finally {
      orphan = null;
    }
    menus.reopenMenus(shown);
    cache = new Map();
    vx.motion.followEffects(true);
    if (focused && !document.contains(focused.field)) {
      // Drawn again by a whole new surrounding (a page, a surface): the twin gives way to it.
      const twin = document.querySelector('.vx-field[data-vx="' + focused.field.dataset.vx + '"]');
      if (twin) {
        const holder = document.createElement('div');
        twin.replaceWith(holder);
        holder.append(twin);
        fields.keepFocused(holder, focused);
        holder.replaceWith(focused.field);
      }
    }
    if (focused && !menus.behindModal(focused.field)) fields.refocus(focused);
    menus.settleModal();
    menus.placePopovers();
    // A text view moved into a new drawing of its surroundings keeps the typing.
    if (editing && document.contains(editing) && document.activeElement !== editing && !menus.behindModal(editing)) {
      editing.focus({preventScroll: true});
      fields.showSelection(editing);
    }
    // What had the keyboard went with this patch (its tab was left, a dialog closed): the view the
    // host gave the keyboard takes it, though it was drawn before the other went.
    const active = document.activeElement;
    if (!active || active === document.body) fields.takeFocus(page);
  }

  function applyOne(op) {
      switch (op[0]) {
        case 'd': {
          const node = byId('v' + op[1]);
          if (!node) throw new Error('no node ' + op[1]);
          const kept = fields.focusedField();
          if (kept && node.contains(kept.field)) orphan = kept;
          stash(node);
          leave(node);
          break;
        }
        case 'r': {
          const node = byId('v' + op[1]);
          if (!node) throw new Error('no node ' + op[1]);
          const kept = fields.focusedField();
          stash(node);
          // A mark holds the place: the focused field, the node itself perhaps, moves into the new drawing.
          const mark = document.createTextNode('');
          node.replaceWith(mark);
          put(op[2], (fresh) => mark.replaceWith(fresh), kept && node.contains(kept.field) ? kept : null);
          break;
        }
        case 'i': {
          const parent = container(op[1]);
          const before = op[2] ? byId('v' + op[2]) : null;
          put(op[3], (fresh) => {
            const nodes = [...fresh.childNodes];
            parent.insertBefore(fresh, before);
            for (const node of nodes) enter(node);
          }, orphan && op[3].includes('data-vx="' + orphan.field.dataset.vx + '"') ? orphan : null);
          break;
        }
        case 'o': {
          const parent = container(op[1]);
          for (const key of op[2]) {
            const child = byId('v' + key);
            if (!child) throw new Error('no node ' + key);
            parent.append(child);
          }
          break;
        }
        case 's': {
          const slot = byId('s' + op[1]);
          if (!slot) throw new Error('no surface ' + op[1]);
          if (fields.redrawEditable(slot, op[2])) break;
          const kept = fields.focusedField();
          const typing = surfaces.terminalOf(document.activeElement) && slot.contains(document.activeElement);
          const content = document.createDocumentFragment();
          while (slot.firstChild) content.append(slot.firstChild);
          stash(content);
          put(op[2], (fresh) => slot.append(fresh), kept && content.contains(kept.field) ? kept : null);
          // A terminal drawn anew keeps the typing.
          const terminal = typing ? slot.querySelector('.vx-terminal') : null;
          if (terminal) terminal.focus({preventScroll: true});
          break;
        }
        case 'y': {
          const layer = byId('c' + op[1]);
          if (!layer) throw new Error('no node ' + op[1]);
          layer.setAttribute('style', op[2]);
          break;
        }
        case 't':
          // The window's title: what the window shows.
          document.title = op[1] || 'VEXO';
          break;
        case 'f': {
          // The host gave a field the keyboard focus: it takes the page's, unless the person is typing
          // somewhere.
          const slot = byId('s' + op[1]);
          const field = slot && slot.querySelector('.vx-field[data-vx="' + op[2] + '"]');
          const active = document.activeElement;
          const typing = active && active.matches && active.matches('input, textarea, select, [contenteditable], .vx-terminal');
          if (field && field !== active && !typing && !menus.behindModal(field)) fields.takeKeyboard(field, {preventScroll: true});
          break;
        }
        case 'v': {
          const view = container(op[1]);
          view.dataset.scrollX = op[2];
          view.dataset.scrollY = op[3];
          if (op[4]) view.dataset.scrollEnd = '';
          else delete view.dataset.scrollEnd;
          scrollTo(view, op[2], op[3], op[4] === 1);
          break;
        }
        case 'p': {
          // One path of a drawing's surface: replaced, added after the last, or removed.
          const surface = byId('c' + op[1]);
          if (!surface) throw new Error('no surface ' + op[1]);
          const path = surface.children[op[2]];
          if (!op[3]) {
            if (path) path.remove();
            break;
          }
          const fresh = svgPath(op[3]);
          if (path) path.replaceWith(fresh);
          else surface.append(fresh);
          break;
        }
        case 'u': {
          cache.delete(String(op[1]));
          const slot = byId('s' + op[1]);
          if (slot) surfaces.terminalPlaces.unobserve(slot);
          state.cellsSent.delete(Number(op[1]));
          break;
        }
      }
  }

  // Scroll views drawn anew start where the host has them.
  function settle(root) {
    watchSizes(root);
    surfaces.watchStreams(root);
    pointer.watchPointerSurfaces(root);
    surfaces.watchTerminals(root);
    fields.takeFocus(root);
    const scrolls = root.matches && root.matches('.vx-scroll, .vx-clip') ? [root] : [];
    scrolls.push(...root.querySelectorAll('.vx-scroll, .vx-clip'));
    for (const view of scrolls)
      scrollTo(view, Number(view.dataset.scrollX || 0), Number(view.dataset.scrollY || 0), view.dataset.scrollEnd !== undefined);
  }

  // A scroll view at the end of its content shows the end the page has, whose rows the host only
  // estimates.
  function scrollTo(view, x, y, end) {
    const top = end ? view.scrollHeight - view.clientHeight : y;
    if (view.scrollLeft !== x) view.scrollLeft = x;
    if (view.scrollTop !== top) view.scrollTop = top;
  }

  // A scroll view at its end stays there as a new window size changes its content's height.
  window.addEventListener('resize', () => {
    for (const view of document.querySelectorAll('.vx-scroll[data-scroll-end]')) scrollTo(view, view.scrollLeft, view.scrollTop, true);
  });

  // Views that read or watch their own size hear the size the page gives them, as it changes.
  const sizesSent = new Map();  // "surface-element" -> the size last sent for it
  const measured = new ResizeObserver((entries) => {
    for (const entry of entries) {
      const node = entry.target;
      const w = Math.round(entry.contentRect.width), h = Math.round(entry.contentRect.height);
      if (!node.isConnected || (w === 0 && h === 0)) continue;
      const key = surfaceOf(node) + '-' + node.dataset.vx, size = w + 'x' + h;
      if (sizesSent.get(key) === size) continue;
      sizesSent.set(key, size);
      connection.send({t: 'size', s: surfaceOf(node), e: node.dataset.vx, w, h});
    }
  });

  function watchSizes(root) {
    const watched = root.matches && root.matches('[data-on~="size"]') ? [root] : [];
    watched.push(...root.querySelectorAll('[data-on~="size"]'));
    for (const node of watched) if (node.dataset.vx) measured.observe(node);
  }

  // The window's display: the device pixel ratio as it changes (a move to another screen, a
  // zoom), and live resizes, which end once the viewport has kept its size for a quarter second.
  function watchDisplay() {
    const watchRatio = () => {
      matchMedia('(resolution: ' + devicePixelRatio + 'dppx)').addEventListener('change', () => {
        connection.send({t: 'scale', v: devicePixelRatio});
        watchRatio();
      }, {once: true});
    };
    watchRatio();
    let resizing = null;
    addEventListener('resize', () => {
      menus.placePopovers();
      if (!resizing) connection.send({t: 'resize'});
      clearTimeout(resizing);
      resizing = setTimeout(() => {
        resizing = null;
        connection.send({t: 'resize', end: true});
      }, 250);
    });
  }

  // What an event names.

  function surfaceOf(node) {
    const surface = node && node.closest ? node.closest('.vx-surface') : null;
    return surface ? Number(surface.dataset.s) : null;
  }

  function handlerOf(node, name) {
    for (let at = node && node.closest ? node.closest('[data-on]') : null; at; at = at.parentElement ? at.parentElement.closest('[data-on]') : null) {
      if (at.dataset.on.split(' ').includes(name)) return at;
    }
    return null;
  }

  function elementOf(node) {
    const element = node && node.closest ? node.closest('[id^="v"]') : null;
    if (!element) return null;
    const dash = element.id.indexOf('-');
    return {s: Number(element.id.slice(1, dash)), e: element.id.slice(dash + 1)};
  }

  Object.assign(vx.drawing, {drawPage, patch, watchDisplay, byId, fragment, surfaceOf, handlerOf, elementOf});
})();
