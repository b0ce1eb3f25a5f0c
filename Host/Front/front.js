// The web front's page script: draws the window the host sends, applies its patches, and sends
// back what the person does. Element ids: "v<surface>-<identity>" for an element, "c..." for the
// node holding its children, "s<surface>" for a surface (a view the host draws on its own).
'use strict';
(() => {
  const token = new URLSearchParams(location.search).get('token') || '';
  const windowID = location.pathname.startsWith('/window/') ? decodeURIComponent(location.pathname.slice(8)) : '';
  const page = document.getElementById('vx-page');
  let socket = null;
  let boundKeys = new Set();
  let fileLimit = Infinity;  // the largest file the host takes in one message
  let cache = new Map();          // surface key -> its content, while it moves
  let lastSurface = null;         // the surface last clicked: where keys go
  let pressing = null;            // the button held down
  let hovered = '';
  // The person's typing in fields, numbered on each connection: a field whose last text the host
  // has not yet said it took keeps its own text over any drawing, which is older than that typing.
  // A field has one text on its way at a time: typing faster than the host takes it waits, and its
  // latest text goes when the host took the one before, or ahead of any other message, so a busy
  // host is never a queue of keystrokes behind the person (an Escape, a Return).
  let textsSent = 0;
  const untaken = new Map();      // field -> the number of the last text sent for it
  const unsent = new Map();       // field -> its element, typed into since its last text went
  // Characters typed where no field has the keyboard go to the host, which types them into the
  // field it focused (a click that makes a field may not be drawn yet): numbered on each
  // connection and answered once taken. Until the host has taken them all, the field the page
  // focuses meanwhile sends its characters after them rather than typing ahead of them.
  let keysSent = 0;
  let keysTaken = 0;
  const dark = matchMedia('(prefers-color-scheme: dark)');

  // Connection.

  function connect() {
    const query = 'token=' + encodeURIComponent(token) + (windowID ? '&window=' + encodeURIComponent(windowID) : '');
    socket = new WebSocket('ws://' + location.host + '/ws?' + query);
    socket.binaryType = 'arraybuffer';
    socket.onopen = () => {
      notice('');
      textsSent = 0;
      keysSent = 0;
      keysTaken = 0;
      heldTerminalKeys = [];
      untaken.clear();
      unsent.clear();
      send({t: 'scheme', dark: dark.matches});
      send({t: 'scale', v: devicePixelRatio});
    };
    socket.onmessage = (event) => {
      if (typeof event.data === 'string') receive(JSON.parse(event.data));
      else showFrame(event.data);
    };
    socket.onclose = () => {
      notice('The workbench is not reachable. Trying again…');
      setTimeout(connect, 2000);
    };
  }

  // The number of the last drawing taken in: the host tells a message about something it has since
  // taken away (the page had not drawn that yet) from one the page got wrong.
  let drawn = 0;

  function send(message) {
    if (!socket || socket.readyState !== WebSocket.OPEN) return;
    sendUnsent();
    message.d = drawn;
    socket.send(JSON.stringify(message));
  }

  function notice(text) {
    let box = document.getElementById('vx-notice');
    if (!text) {
      if (box) box.remove();
      return;
    }
    if (!box) {
      box = document.createElement('div');
      box.id = 'vx-notice';
      box.className = 'vx-notice';
      document.body.append(box);
    }
    box.textContent = text;
  }

  function receive(message) {
    switch (message.t) {
      case 'page': {
        // A whole drawing (after a reconnection or a resync) keeps the field being typed in; it was
        // drawn after the texts it names were taken.
        drawn = message.d || 0;
        taken(message.n);
        const kept = focusedField();
        const menus = openMenus();
        // A terminal being typed in keeps the typing too.
        const typing = terminalOf(document.activeElement);
        const typingSlot = typing && typing.closest('.vx-surface') ? typing.closest('.vx-surface').id : null;
        cache = new Map();
        cellsSent.clear();
        sizesSent.clear();
        focusedTerminal = null;
        page.innerHTML = message.html;
        if (kept) keepFocused(page, kept);
        document.title = message.title || 'VEXO';
        settle(page);
        refocus(kept);
        const slot = typingSlot && document.getElementById(typingSlot);
        const terminal = slot && slot.querySelector('.vx-terminal');
        if (terminal) terminal.focus({preventScroll: true});
        settleModal();
        reopenMenus(menus);
        placePopovers();
        break;
      }
      case 'patch':
        drawn = message.d || drawn;
        try {
          apply(message.ops);
        } catch (failure) {
          // The host logs why, then draws the window whole.
          send({t: 'resync', why: String(failure && failure.message)});
        }
        break;
      case 'typed':
        taken(message.n);
        break;
      case 'keyed':
        keysTaken = Math.max(keysTaken, message.n);
        if (heldTerminalKeys.length && keysTaken >= heldAfter) releaseTerminalKeys();
        break;
      case 'keys':
        boundKeys = new Set(message.keys);
        break;
      case 'limits':
        fileLimit = message.file;
        break;
      case 'clipboard':
        if (navigator.clipboard) navigator.clipboard.writeText(message.text).catch(() => {});
        break;
      case 'windows':
        showWindows(message.windows);
        break;
      case 'raise':  // a window just shown opens on its own page
        window.open('/window/' + encodeURIComponent(message.id) + '?token=' + encodeURIComponent(token), message.id);
        break;
      case 'gone':
        notice('This window closed.');
        break;
    }
  }

  // Streaming surfaces (web pages, window mirrors): frames come as binary messages, a 16-byte
  // header (surface, format, width, height: little-endian) and a JPEG file (format 1).
  // A frame decoded after a newer one was drawn is dropped; under a steady stream every frame is
  // drawn as it is decoded, newer ones not waiting for older ones.
  const framesDrawn = new Map();  // surface -> number of the newest frame drawn
  let framesSeen = 0;

  async function showFrame(buffer) {
    if (buffer.byteLength < 16) return;
    const header = new DataView(buffer, 0, 16);
    const surface = header.getUint32(0, true), format = header.getUint32(4, true);
    const width = header.getUint32(8, true), height = header.getUint32(12, true);
    const number = ++framesSeen;
    if (format !== 1 || !width || !height) return;
    let picture = null;
    try {
      picture = await createImageBitmap(new Blob([new Uint8Array(buffer, 16)], {type: 'image/jpeg'}));
    } catch (failure) {
      return;
    }
    const slot = byId('s' + surface);
    const canvas = slot ? slot.querySelector(':scope > .vx-stream > canvas.vx-frame') : null;
    if (!canvas || (framesDrawn.get(surface) || 0) > number) {
      picture.close();
      return;
    }
    framesDrawn.set(surface, number);
    if (canvas.width !== picture.width) canvas.width = picture.width;
    if (canvas.height !== picture.height) canvas.height = picture.height;
    const drawing = canvas.getContext('2d');
    drawing.drawImage(picture, 0, 0);
    picture.close();
    canvas.dataset.frames = String(Number(canvas.dataset.frames || 0) + 1);
  }

  function streamOf(node) {
    return node && node.closest ? node.closest('.vx-stream') : null;
  }

  // Where the pointer is on the stream, and the size the stream is shown at.
  function streamPlace(stream, event) {
    const box = stream.getBoundingClientRect();
    return {s: surfaceOf(stream), x: event.clientX - box.left, y: event.clientY - box.top,
      w: Math.round(box.width), h: Math.round(box.height)};
  }

  const sizes = new ResizeObserver((entries) => {
    for (const entry of entries) {
      const stream = entry.target;
      if (!document.contains(stream)) continue;
      send({t: 'size', s: surfaceOf(stream), w: Math.round(entry.contentRect.width), h: Math.round(entry.contentRect.height)});
    }
  });

  function watchStreams(root) {
    const streams = root.matches && root.matches('.vx-stream') ? [root] : [];
    if (root.querySelectorAll) streams.push(...root.querySelectorAll('.vx-stream'));
    for (const stream of streams) sizes.observe(stream);
  }

  // Terminals take the size in cells they are shown at. Their place (the surface holding the
  // terminal, which stays while the terminal is drawn anew) is watched; a hidden one keeps its size.
  const cellsSent = new Map();  // surface -> "rows x cols" last sent
  let cell = null;              // a cell's width and height, measured once

  function cellsOf(terminal) {
    const style = getComputedStyle(terminal);
    if (!cell) {
      const probe = document.createElement('span');
      probe.textContent = '0'.repeat(20);
      probe.style.cssText = 'position:absolute;visibility:hidden';
      terminal.append(probe);
      const box = probe.getBoundingClientRect();
      probe.remove();
      if (!box.width) return null;
      cell = {width: box.width / 20, height: parseFloat(style.lineHeight) || box.height};
    }
    // The place's size, not the terminal's own: a screen wider than the place shows scroll bars.
    const width = terminal.parentElement.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    const height = terminal.parentElement.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
    if (width <= 0 || height <= 0) return null;
    return {rows: Math.max(1, Math.floor(height / cell.height)), cols: Math.max(1, Math.floor(width / cell.width))};
  }

  function fitTerminal(slot) {
    const terminal = slot.querySelector(':scope > .vx-terminal');
    if (!terminal || !document.contains(slot)) return;
    const cells = cellsOf(terminal);
    if (!cells) return;
    const surface = Number(slot.dataset.s), said = cells.rows + 'x' + cells.cols;
    if (cellsSent.get(surface) === said) return;
    cellsSent.set(surface, said);
    send({t: 'cells', s: surface, rows: cells.rows, cols: cells.cols});
  }

  const terminalPlaces = new ResizeObserver((entries) => {
    for (const entry of entries) fitTerminal(entry.target);
  });

  function watchTerminals(root) {
    const terminals = root.matches && root.matches('.vx-terminal') ? [root] : [];
    if (root.querySelectorAll) terminals.push(...root.querySelectorAll('.vx-terminal'));
    for (const terminal of terminals) {
      const slot = terminal.parentElement;
      if (slot && slot.classList.contains('vx-surface')) terminalPlaces.observe(slot);
    }
  }

  // The other open windows, as links to their pages.
  function showWindows(windows) {
    let list = document.getElementById('vx-windows');
    const others = windows.filter((shown) => (shown.main ? '' : shown.id) !== windowID);
    if (!others.length) {
      if (list) list.remove();
      return;
    }
    if (!list) {
      list = document.createElement('nav');
      list.id = 'vx-windows';
      list.className = 'vx-windows';
      list.setAttribute('aria-label', 'Windows');
      document.body.append(list);
    }
    list.replaceChildren(...others.map((shown) => {
      const link = document.createElement('a');
      link.href = (shown.main ? '/' : '/window/' + encodeURIComponent(shown.id)) + '?token=' + encodeURIComponent(token);
      link.target = shown.id;
      link.textContent = shown.title || shown.id;
      return link;
    }));
  }

  // Patches.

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

  // A focused field that is drawn again stays the same node (moved into the new drawing), so its
  // caret stays; it takes the new drawing's attributes and, unless it is the person's own typing
  // coming back, its text.
  function focusedField() {
    const active = document.activeElement;
    if (!active || !active.matches || !active.matches('.vx-field[data-vx]')) return null;
    return {field: active, start: active.selectionStart, end: active.selectionEnd, value: active.value};
  }

  function keepFocused(fresh, kept) {
    if (!kept) return;
    const field = kept.field;
    const twin = fresh.querySelector('.vx-field[data-vx="' + field.dataset.vx + '"]');
    if (!twin) return;
    // Every attribute of the new drawing (its id among them, which later patches name), the value
    // aside: that is the typing's.
    for (const name of field.getAttributeNames()) {
      if (name !== 'value' && !twin.hasAttribute(name)) field.removeAttribute(name);
    }
    for (const name of twin.getAttributeNames()) {
      if (name !== 'value' && field.getAttribute(name) !== twin.getAttribute(name)) field.setAttribute(name, twin.getAttribute(name));
    }
    field.disabled = twin.disabled;
    // A drawing made before the host took all the typing is no change of the host's; one made
    // after is the host's text.
    const value = twin.matches('textarea') ? twin.value : (twin.getAttribute('value') || '');
    if (!untaken.has(field.dataset.vx) && !field.composing && value !== field.value) field.value = value;
    twin.replaceWith(field);
  }

  function refocus(kept) {
    if (!kept || !document.contains(kept.field)) return;
    if (behindModal(kept.field)) return;
    if (document.activeElement !== kept.field) kept.field.focus();
    // A field that kept its focus can still lose its caret (a sheet raised to the top layer around
    // it moves it); time and date fields have none to put back.
    const field = kept.field;
    if (typeof kept.start !== 'number') return;
    // A caret after the text stays after it when the host's text came meanwhile (the host typed
    // on where the page had not yet).
    const atEnd = field.value !== kept.value && kept.start === kept.value.length && kept.end === kept.value.length;
    const start = atEnd ? field.value.length : kept.start;
    const end = atEnd ? field.value.length : kept.end;
    if (field.selectionStart !== start || field.selectionEnd !== end) field.setSelectionRange(start, end);
  }

  function put(html, place, kept) {
    const fresh = fragment(html);
    fill(fresh);
    keepFocused(fresh, kept);
    const nodes = [...fresh.childNodes];
    place(fresh);
    for (const node of nodes) if (node.nodeType === 1) settle(node);
    refocus(kept);
    // A dialog, a sheet, a palette or a search that comes takes the keyboard from the view behind it.
    if (topModal()) {
      settleModal();
      return;
    }
    // A field that comes with new content and that its view focuses takes the typing when nothing
    // has it, or a terminal or stream has it. Any other field leaves the keys where they are: a
    // field takes keys only once its view has the focus there or the person puts it there.
    const active = document.activeElement;
    if (!kept && (!active || active === document.body || terminalOf(active) || streamOf(active))) {
      for (const node of nodes) {
        const field = node.nodeType === 1 ? freshField(node) : null;
        if (field) {
          takeKeyboard(field, {});
          break;
        }
      }
    }
  }

  // A field the host gave the focus takes the page's, its caret after its text, where the host's
  // typing into it went.
  function takeKeyboard(field, options) {
    field.focus(options);
    if (typeof field.selectionStart === 'number' && field.value !== undefined) {
      try {
        field.setSelectionRange(field.value.length, field.value.length);
      } catch (error) {
        // A field of a kind that has no caret (a date, a number).
      }
    }
  }

  // The topmost dialog: while it is open, nothing behind it takes a key.
  function topModal() {
    const modals = document.querySelectorAll('[aria-modal="true"]');
    return modals.length ? modals[modals.length - 1] : null;
  }

  // Inside an earlier dialog that this one covers: not what gets the keyboard back.
  function behindModalOf(node, modal) {
    const owner = node.closest ? node.closest('[aria-modal="true"]') : null;
    return !!owner && owner !== modal;
  }

  function behindModal(node) {
    const modal = topModal();
    return !!modal && !!node && !modal.contains(node);
  }

  // What had the keyboard before a dialog took it, to have it back when the dialog closes: the
  // element itself, or its twin drawn since.
  let beforeModal = null;

  function settleModal() {
    const modal = topModal();
    const active = document.activeElement;
    if (modal) {
      if (!modal.contains(active)) enterModal(modal);
      return;
    }
    const back = beforeModal;
    if (!back || (active && active !== document.body && document.contains(active))) return;
    beforeModal = null;
    let node = document.contains(back.node) ? back.node : null;
    if (!node && back.vx) node = document.querySelector('.vx-field[data-vx="' + back.vx + '"]');
    if (!node && back.editable !== null) {
      const slot = byId('s' + back.editable);
      node = slot && slot.querySelector('.vx-editable');
    }
    if (!node) return;
    node.focus({preventScroll: true});
    if (editableOf(node)) showSelection(node);
  }

  // Focus goes to the dialog's field that asks for it, else its first field, else the dialog itself.
  function enterModal(modal) {
    const active = document.activeElement;
    if (active && active !== document.body && !modal.contains(active) && !behindModalOf(active, modal)) {
      beforeModal = {node: active, vx: active.dataset ? active.dataset.vx : undefined,
        editable: editableOf(active) ? surfaceOf(active) : null};
    }
    const fields = [...modal.querySelectorAll('.vx-field:not([disabled])')];
    const field = fields.find((each) => each.hasAttribute('data-focused')) || fields[0];
    if (field) {
      field.focus({preventScroll: true});
      return;
    }
    if (!modal.hasAttribute('tabindex')) modal.setAttribute('tabindex', '-1');
    modal.focus({preventScroll: true});
  }

  // A popover hangs from its anchor in the top layer, so no surface drawn later covers it, and
  // stays inside the window: moved sideways where it would cross an edge, its arrow still on the
  // anchor's centre.
  function placePopovers() {
    for (const popover of document.querySelectorAll('.vx-popover')) {
      const anchor = popover.closest('.vx-layered');
      if (!anchor || typeof popover.showPopover !== 'function') continue;
      if (!popover.hasAttribute('popover')) popover.setAttribute('popover', 'manual');
      if (!popover.matches(':popover-open')) popover.showPopover();
      const box = anchor.getBoundingClientRect();
      const centre = box.left + box.width / 2;
      const left = Math.max(popoverMargin, Math.min(centre - popover.offsetWidth / 2, innerWidth - popoverMargin - popover.offsetWidth));
      popover.style.left = left + 'px';
      popover.style.top = box.bottom + popoverGap + 'px';
      popover.style.setProperty('--vx-arrow-x', centre - left + 'px');
    }
  }
  const popoverMargin = 8;
  const popoverGap = 8;

  function freshField(node) {
    const fields = node.matches('.vx-field') ? [node] : [...node.querySelectorAll('.vx-field:not([disabled])')];
    return fields.find((field) => field.hasAttribute('data-focused')) || null;
  }

  // Views with a transition come in from their starting look and go out to their ending one;
  // a leaving view has no ids any more, so nothing addresses it while it fades.
  function transitionOf(node) {
    if (node.nodeType !== 1 || !node.dataset.transition) return null;
    try {
      return JSON.parse(node.dataset.transition);
    } catch (error) {
      return null;
    }
  }

  function enter(node) {
    frontMotion.enter(node);
    const transition = transitionOf(node);
    if (transition && node.animate) node.animate([transition.in, {}], {duration: transition.ms, easing: transition.easing});
  }

  function leave(node) {
    if (frontMotion.leave(node)) return;
    const transition = transitionOf(node);
    if (!transition || !node.animate || !node.isConnected) {
      node.remove();
      return;
    }
    node.removeAttribute('id');
    for (const inner of node.querySelectorAll('[id]')) inner.removeAttribute('id');
    node.style.pointerEvents = 'none';
    const going = node.animate([{}, transition.out], {duration: transition.ms, easing: transition.easing, fill: 'forwards'});
    going.onfinish = () => node.remove();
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
    const editing = editableOf(document.activeElement);
    const focused = focusedField();
    const menus = openMenus();
    orphan = null;
    try {
      for (const op of ops) applyOne(op);
    } finally {
      orphan = null;
    }
    reopenMenus(menus);
    cache = new Map();
    if (focused && !document.contains(focused.field)) {
      // Drawn again by a whole new surrounding (a page, a surface): the twin gives way to it.
      const twin = document.querySelector('.vx-field[data-vx="' + focused.field.dataset.vx + '"]');
      if (twin) {
        const holder = document.createElement('div');
        twin.replaceWith(holder);
        holder.append(twin);
        keepFocused(holder, focused);
        holder.replaceWith(focused.field);
      }
    }
    if (focused && !behindModal(focused.field)) refocus(focused);
    settleModal();
    placePopovers();
    // A text view moved into a new drawing of its surroundings keeps the typing.
    if (editing && document.contains(editing) && document.activeElement !== editing && !behindModal(editing)) {
      editing.focus({preventScroll: true});
      showSelection(editing);
    }
    // What had the keyboard went with this patch (its tab was left, a dialog closed): the view the
    // host gave the keyboard takes it, though it was drawn before the other went.
    const active = document.activeElement;
    if (!active || active === document.body) takeFocus(page);
  }

  function applyOne(op) {
      switch (op[0]) {
        case 'd': {
          const node = byId('v' + op[1]);
          if (!node) throw new Error('no node ' + op[1]);
          const kept = focusedField();
          if (kept && node.contains(kept.field)) orphan = kept;
          stash(node);
          leave(node);
          break;
        }
        case 'r': {
          const node = byId('v' + op[1]);
          if (!node) throw new Error('no node ' + op[1]);
          const kept = focusedField();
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
          if (redrawEditable(slot, op[2])) break;
          const kept = focusedField();
          const typing = terminalOf(document.activeElement) && slot.contains(document.activeElement);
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
          if (field && field !== active && !typing && !behindModal(field)) takeKeyboard(field, {preventScroll: true});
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
          if (slot) terminalPlaces.unobserve(slot);
          cellsSent.delete(Number(op[1]));
          break;
        }
      }
  }

  // Text views the host edits (the composer's): the page shows a text area with the host's text and
  // selection and sends what the person does there: keys, typing with an input method, selections,
  // focus, pastes and drops. The host's text is the one that counts; the text area takes every new
  // drawing in place, so its focus and an input method's composition stay.
  function editableOf(node) {
    return node && node.closest ? node.closest('.vx-editable') : null;
  }

  function showSelection(editable) {
    const start = Number(editable.dataset.start || 0), end = Number(editable.dataset.end || 0);
    editable.shownSelection = start + ',' + end;
    const shown = styledText.selection(editable);
    if (!shown || shown[0] !== start || shown[1] !== end) styledText.select(editable, start, end);
  }

  // The selection the person made with a press in a focused text view that the host has not heard
  // of yet (its selection change is still on its way), as [start, end]; null when there is none. A
  // caret the page moved itself (a text view drawn anew) is not the person's and counts for nothing.
  function untoldSelection(editable) {
    if (!editable.pressed || document.activeElement !== editable || editable.shownSelection === undefined) return null;
    const chosen = styledText.selection(editable);
    return chosen && chosen[0] + ',' + chosen[1] !== editable.shownSelection ? chosen : null;
  }

  // A surface that shows a text view drawn again: the text area takes the new drawing in place.
  function redrawEditable(slot, html) {
    const shown = slot.firstElementChild;
    if (!shown || slot.childElementCount !== 1 || !shown.matches('.vx-editable')) return false;
    const drawn = fragment(html);
    const fresh = drawn.firstElementChild;
    if (!fresh || drawn.childElementCount !== 1 || !fresh.matches('.vx-editable') ||
        styledText.styled(fresh) !== styledText.styled(shown)) return false;
    // Read before the new drawing replaces the text: a click that gave the view its focus may have
    // placed the caret after the host drew the focus.
    const untold = shown.composing ? null : untoldSelection(shown);
    if (styledText.styled(shown)) styledText.redraw(shown, fresh);
    shown.setAttribute('style', fresh.getAttribute('style') || '');
    shown.toggleAttribute('data-focus', fresh.hasAttribute('data-focus'));
    if (!fresh.hasAttribute('data-focus') && surfaceOf(slot) === leftEditable) leftEditable = null;
    shown.dataset.start = fresh.dataset.start;
    shown.dataset.end = fresh.dataset.end;
    if (!shown.composing) {
      if (!styledText.styled(shown) && shown.value !== fresh.value) shown.value = fresh.value;
      if (untold) {
        // A drawing made before the host heard of the person's caret leaves it where the person
        // put it, and the host hears of it now.
        styledText.select(shown, untold[0], untold[1]);
        shown.shownSelection = untold[0] + ',' + untold[1];
        shown.pressed = false;
        send({t: 'select', s: surfaceOf(shown), start: untold[0], end: untold[1]});
      } else if (document.activeElement === shown || !styledText.styled(shown)) {
        showSelection(shown);
      }
    }
    takeFocus(slot);
    return true;
  }

  // The text view the person left (a click elsewhere): it takes no focus back by itself until the
  // host has drawn it without the focus, so a drawing on its way meanwhile does not pull it back.
  let leftEditable = null;
  // The text view left for a button pressed with the pointer, still the host's first responder: the
  // next key typed where nothing has the keyboard goes back into it.
  let pressedAway = null;
  document.addEventListener('focusin', (event) => {
    if (!pressedAway || event.target === pressedAway) return;
    if (pressing && pressing.node.contains(event.target) && !pressing.node.matches('input, textarea, select')) return;
    // The keyboard went elsewhere for good (a field the button brought): the host hears it now.
    const left = pressedAway;
    pressedAway = null;
    if (left.isConnected && surfaceOf(left) !== null) send({t: 'blur', s: surfaceOf(left)});
  });

  // A stream the host made the first responder takes the keys, unless the person is typing elsewhere.
  function takeStreamFocus(root) {
    const wanted = root.matches && root.matches('.vx-stream[data-focus]') ? root :
      root.querySelector && root.querySelector('.vx-stream[data-focus]');
    const active = document.activeElement;
    if (!wanted || wanted === active || behindModal(wanted)) return;
    if (active && active.matches && active.matches('input, textarea, select, [contenteditable], .vx-terminal')) return;
    // Nor does it take them from the surface the person last clicked.
    if (lastSurface !== null && surfaceOf(wanted) !== lastSurface) return;
    wanted.focus({preventScroll: true});
  }

  // The terminal the host has just made the first responder (a new terminal tab) takes the keys from
  // whatever had them, unless the person is typing in a field or a dialog is open; one drawn again
  // while it keeps the keyboard takes nothing, so a screen that changes often pulls no keys back.
  let focusedTerminal = null;  // the surface of the terminal last drawn as the first responder

  function takeTerminalFocus(root) {
    const terminals = root.matches && root.matches('.vx-terminal') ? [root] :
      root.querySelectorAll ? [...root.querySelectorAll('.vx-terminal')] : [];
    for (const terminal of terminals) {
      const surface = surfaceOf(terminal);
      if (!terminal.hasAttribute('data-focus')) {
        if (surface === focusedTerminal) focusedTerminal = null;
        continue;
      }
      if (surface === focusedTerminal) continue;
      focusedTerminal = surface;
      const active = document.activeElement;
      if (terminal === active || behindModal(terminal) || topModal()) continue;
      if (active && active.matches && active.matches('input, textarea:not(.vx-editable), select, .vx-field')) continue;
      terminal.focus({preventScroll: true});
    }
  }

  // The text view the host made the first responder takes the typing when nothing else has it.
  function takeFocus(root) {
    takeStreamFocus(root);
    takeTerminalFocus(root);
    const wanted = root.matches && root.matches('.vx-editable[data-focus]') ? root :
      root.querySelector && root.querySelector('.vx-editable[data-focus]');
    const active = document.activeElement;
    if (!wanted || wanted === active || (active && active !== document.body) || behindModal(wanted)) return;
    if (leftEditable !== null && surfaceOf(wanted) === leftEditable) return;
    wanted.focus({preventScroll: true});
    showSelection(wanted);
  }

  // Scroll views drawn anew start where the host has them.
  function settle(root) {
    watchSizes(root);
    watchStreams(root);
    watchPointerSurfaces(root);
    watchTerminals(root);
    takeFocus(root);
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
      send({t: 'size', s: surfaceOf(node), e: node.dataset.vx, w, h});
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
        send({t: 'scale', v: devicePixelRatio});
        watchRatio();
      }, {once: true});
    };
    watchRatio();
    let resizing = null;
    addEventListener('resize', () => {
      placePopovers();
      if (!resizing) send({t: 'resize'});
      clearTimeout(resizing);
      resizing = setTimeout(() => {
        resizing = null;
        send({t: 'resize', end: true});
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

  // A menu near the bottom of the window opens upward when there is room above, so every item can
  // be reached.
  document.addEventListener('toggle', (event) => {
    const menu = event.target;
    if (!(menu instanceof HTMLDetailsElement) || !menu.classList.contains('vx-menu')) return;
    const items = menu.querySelector(':scope > .vx-menu-items'), title = menu.querySelector(':scope > summary');
    if (!items || !title) return;
    items.style.transform = '';
    if (!menu.open) return;
    const box = items.getBoundingClientRect(), above = title.getBoundingClientRect();
    if (box.bottom > window.innerHeight && above.top >= box.height)
      items.style.transform = `translateY(${-(box.height + above.height)}px)`;
  }, true);

  // A menu the person holds open stays open when its view is drawn again, by a patch (a running
  // timer's pill, each second) or whole: only a choice, a click elsewhere or Escape closes it.
  function openMenus() {
    return [...document.querySelectorAll('details.vx-menu[open][data-menu]')].map((menu) => [surfaceOf(menu), menu.dataset.menu]);
  }

  function reopenMenus(shown) {
    for (const [surface, name] of shown) {
      for (const menu of document.querySelectorAll('details.vx-menu[data-menu="' + name + '"]')) {
        if (!menu.open && surfaceOf(menu) === surface) menu.open = true;
      }
    }
  }

  function closeMenus(except) {
    for (const menu of document.querySelectorAll('details.vx-menu[open]')) {
      if (!except || !menu.contains(except)) menu.open = false;
    }
    for (const menu of document.querySelectorAll('.vx-context-menu:not([hidden])')) {
      if (!except || !menu.contains(except)) menu.hidden = true;
    }
  }

  // Pointer.

  let streamPressed = null;  // the stream the pointer went down on, which gets its release
  const clickSlop = 4;       // how far, in CSS pixels, a pointer may wander during a click

  // The modifier keys of a pointer event as the host counts them: 1 Command (Control or Meta),
  // 2 Shift, 4 Option (Alt).
  const modifierBits = (event) => ((event.ctrlKey || event.metaKey) ? 1 : 0) | (event.shiftKey ? 2 : 0) |
    (event.altKey ? 4 : 0);

  document.addEventListener('pointerdown', (event) => {
    lastSurface = surfaceOf(event.target);
    const stream = streamOf(event.target);
    if (stream) {
      closeMenus(null);
      stream.focus({preventScroll: true});
      streamPressed = stream;
      send({t: 'pointer', kind: 'down', button: event.button, n: event.detail || 1, ...streamPlace(stream, event)});
      event.preventDefault();
      return;
    }
    closeMenus(event.target);
    const pointerSurface = pointerSurfaceOf(event.target);
    if (pointerSurface) {
      send({t: 'down', s: Number(pointerSurface.dataset.s), ...placeIn(pointerSurface, event), n: event.detail || 1,
        m: modifierBits(event)});
      // The view takes the keys: no field keeps them.
      const active = document.activeElement;
      if (active && active !== document.body && !pointerSurface.contains(active)) active.blur();
    }
    if (gestureStart(event)) return;
    // A popover closes by itself when the pointer goes down outside it and its anchor.
    for (const popover of document.querySelectorAll('.vx-popover[data-vx]')) {
      const anchor = popover.closest('.vx-layered');
      if (!(anchor && anchor.contains(event.target))) send({t: 'dismiss', s: surfaceOf(popover), e: popover.dataset.vx});
    }
    if (event.button !== 0) return;
    const button = handlerOf(event.target, 'press');
    if (!button || button.disabled || button.getAttribute('aria-disabled') === 'true') return;
    pressing = {node: button, s: surfaceOf(button), e: button.dataset.vx, x: event.clientX, y: event.clientY};
    send({t: 'press', s: pressing.s, e: pressing.e});
  }, true);

  document.addEventListener('pointerup', (event) => {
    if (streamPressed) {
      const stream = streamPressed;
      streamPressed = null;
      if (document.contains(stream))
        send({t: 'pointer', kind: 'up', button: event.button, n: event.detail || 1, ...streamPlace(stream, event)});
      return;
    }
    if (!pressing) return;
    const held = pressing;
    pressing = null;
    // A drawing may have put a new element in the button's place while it was held, or moved the
    // button from under a pointer that stayed put (a sheet growing as its answers come): the
    // release is inside when it is over the same button, old element or new, or where the press was.
    const now = handlerOf(event.target, 'press');
    const stayed = Math.hypot(event.clientX - held.x, event.clientY - held.y) <= clickSlop;
    const inside = stayed || held.node.contains(event.target) ||
      (now !== null && surfaceOf(now) === held.s && now.dataset.vx === held.e);
    send({t: 'release', s: held.s, e: held.e, inside, m: modifierBits(event)});
    if (inside && held.node.closest('.vx-menu-items, .vx-context-menu')) closeMenus(null);
    // A button pressed with the pointer does not keep the keyboard: the keys typed next go where
    // the host puts them (a field its action made), and a space among them never presses it again.
    const active = document.activeElement;
    if (active && active !== document.body && (held.node.contains(active) || (now && now.contains(active)))) active.blur();
  }, true);

  // The browser gives no click when the element pressed was replaced by a drawing before the
  // release (or, in some, a click on an ancestor): a release over the element drawn in its place
  // is the click.
  let mouseDownOn = null;
  let clickedOnRelease = false;
  document.addEventListener('click', (event) => {
    if (!clickedOnRelease) clicked(event.target, event);
  });
  document.addEventListener('mousedown', (event) => { mouseDownOn = event.button === 0 ? event.target : null; }, true);
  document.addEventListener('mouseup', (event) => {
    const pressed = mouseDownOn;
    mouseDownOn = null;
    if (!pressed || pressed.isConnected || event.button !== 0 || swallowClick) return;
    const was = pressed.closest ? pressed.closest('[id^="v"]') : null;
    const is = event.target.closest ? event.target.closest('[id^="v"]') : null;
    if (!was || !is || was.id !== is.id) return;
    clicked(event.target, event);
    clickedOnRelease = true;
    setTimeout(() => { clickedOnRelease = false; });
  }, true);

  function clicked(target, event) {
    // A link in a text goes to the text's own link action, never to the browser.
    const link = target.closest ? target.closest('[data-href]') : null;
    const linked = link ? handlerOf(link, 'link') : null;
    if (linked) {
      send({t: 'link', s: surfaceOf(linked), e: linked.dataset.vx, href: link.dataset.href});
      return;
    }
    // A button pressed with the pointer acted on release; one activated from the keyboard acts now.
    const button = handlerOf(target, 'press');
    if (button) {
      if (event.detail === 0) send({t: 'tap', s: surfaceOf(button), e: button.dataset.vx, n: 1, m: modifierBits(event)});
      return;
    }
    const twice = event.detail === 2 ? handlerOf(target, 'doubletap') : null;
    const tapped = twice || handlerOf(target, 'tap');
    if (!tapped) return;
    const tap = {t: 'tap', s: surfaceOf(tapped), e: tapped.dataset.vx, n: twice ? 2 : 1, m: modifierBits(event)};
    // A tap that asks where it happened: measured in the space it names, or in its own box.
    const name = tapped.dataset.tapSpace;
    if (name) {
      let space = tapped;
      for (let at = tapped; name !== '-' && at; at = at.parentElement) {
        if (at.dataset && at.dataset.space === name) { space = at; break; }
      }
      Object.assign(tap, placeIn(space, event));
    }
    send(tap);
  }

  document.addEventListener('contextmenu', (event) => {
    const owner = handlerOf(event.target, 'context');
    if (!owner) return;
    const menu = owner.querySelector(':scope > .vx-context-menu');
    if (!menu) return;
    event.preventDefault();
    closeMenus(null);
    menu.style.left = event.clientX + 'px';
    menu.style.top = event.clientY + 'px';
    menu.hidden = false;
  });

  document.addEventListener('contextmenu', (event) => {
    if (streamOf(event.target)) event.preventDefault();  // the secondary button is the stream's
  }, true);

  let streamMoveFrame = 0;
  let streamMove = null;
  document.addEventListener('pointermove', (event) => {
    const stream = streamPressed || streamOf(event.target);
    if (!stream) return;
    streamMove = {t: 'pointer', kind: 'move', ...streamPlace(stream, event)};
    if (streamMoveFrame) return;
    streamMoveFrame = requestAnimationFrame(() => {
      streamMoveFrame = 0;
      send(streamMove);
    });
  });

  document.addEventListener('wheel', (event) => {
    const stream = streamOf(event.target);
    if (!stream) return;
    event.preventDefault();
    const scale = event.deltaMode === 1 ? 40 : event.deltaMode === 2 ? 800 : 1;
    send({t: 'pointer', kind: 'wheel', dx: event.deltaX * scale, dy: event.deltaY * scale, ...streamPlace(stream, event)});
  }, {passive: false, capture: true});

  let hoverFrame = 0;
  let hoverTarget = null;
  document.addEventListener('pointermove', (event) => {
    hoverTarget = event.target;
    if (hoverFrame) return;
    hoverFrame = requestAnimationFrame(() => {
      hoverFrame = 0;
      const at = elementOf(hoverTarget);
      const key = at ? at.s + '-' + at.e : '';
      if (key === hovered) return;
      hovered = key;
      send(at ? {t: 'hover', s: at.s, e: at.e} : {t: 'hover'});
    });
  });
  document.documentElement.addEventListener('pointerleave', () => {
    if (!hovered) return;
    hovered = '';
    send({t: 'hover'});
  });

  // Views that take the pointer themselves (a canvas): its movements over them, the wheel, the pinch
  // (the browsers send it as a wheel with Control held) and their size, in points of the view.

  function pointerSurfaceOf(node) {
    return node && node.closest ? node.closest('.vx-surface[data-pointer]') : null;
  }

  function placeIn(node, event) {
    const box = node.getBoundingClientRect();
    return {x: event.clientX - box.left, y: event.clientY - box.top};
  }

  const pointerSizes = new ResizeObserver((entries) => {
    for (const entry of entries) {
      if (!document.contains(entry.target) || (!entry.contentRect.width && !entry.contentRect.height)) continue;
      send({t: 'size', s: Number(entry.target.dataset.s), w: Math.round(entry.contentRect.width), h: Math.round(entry.contentRect.height)});
    }
  });

  // Hosting views that fill their place hear its size too, to lay their content out for it.
  function watchPointerSurfaces(root) {
    const which = '.vx-surface[data-pointer], .vx-surface[data-sized]';
    const surfaces = root.matches && root.matches(which) ? [root] : [];
    if (root.querySelectorAll) surfaces.push(...root.querySelectorAll(which));
    for (const surface of surfaces) pointerSizes.observe(surface);
  }

  let pointerOver = null;  // the pointer surface the pointer is over
  let pointerMoveFrame = 0;
  let pointerMove = null;
  function pointerLeft() {
    if (pointerOver && document.contains(pointerOver)) send({t: 'exit', s: Number(pointerOver.dataset.s)});
    pointerOver = null;
  }
  document.addEventListener('pointermove', (event) => {
    const surface = pointerSurfaceOf(event.target);
    if (surface !== pointerOver) pointerLeft();
    pointerOver = surface;
    // Moves with a button held are drags: the view's pointer stays where the drag began.
    if (!surface || event.buttons) return;
    pointerMove = {t: 'move', s: Number(surface.dataset.s), ...placeIn(surface, event), m: modifierBits(event)};
    if (pointerMoveFrame) return;
    pointerMoveFrame = requestAnimationFrame(() => {
      pointerMoveFrame = 0;
      send(pointerMove);
    });
  });
  document.documentElement.addEventListener('pointerleave', pointerLeft);

  document.addEventListener('wheel', (event) => {
    const surface = pointerSurfaceOf(event.target);
    if (!surface) return;
    event.preventDefault();
    const where = {s: Number(surface.dataset.s), ...placeIn(surface, event)};
    if (event.ctrlKey) {
      send({t: 'magnify', ...where, v: -event.deltaY / 100});
      return;
    }
    // The platform's deltas: positive when the content follows the fingers down and right; pixels
    // are precise, lines are not.
    const precise = event.deltaMode === 0;
    const pages = event.deltaMode === 2 ? 20 : 1;
    send({t: 'wheel', ...where, dx: -event.deltaX * pages, dy: -event.deltaY * pages, precise,
      m: (event.metaKey ? 1 : 0) | (event.shiftKey ? 2 : 0) | (event.altKey ? 4 : 0)});
  }, {passive: false});

  // Drag gestures: measured in the coordinate space the gesture names (the view around it that
  // carries that name), or in the view's own box; the host decides when the drag begins. A drag
  // that went its minimum distance is no click.
  let gesture = null;
  let gestureMoveFrame = 0;
  let gestureMove = null;
  let swallowClick = false;

  function gestureStart(event) {
    if (event.button !== 0) return false;
    const owner = handlerOf(event.target, 'gesture');
    if (!owner) return false;
    const button = handlerOf(event.target, 'press');
    if (button && owner.contains(button) && button !== owner) return false;
    if (event.target.closest && event.target.closest('input, textarea, .vx-field')) return false;
    const name = owner.dataset.gestureSpace;
    let space = owner;
    if (name) {
      for (let at = owner; at; at = at.parentElement) {
        if (at.dataset && at.dataset.space === name) { space = at; break; }
      }
    }
    const box = space.getBoundingClientRect();
    gesture = {s: surfaceOf(owner), e: owner.dataset.vx, left: box.left, top: box.top, x0: event.clientX, y0: event.clientY,
      min: Number(owner.dataset.gestureMin || 0), began: false};
    send({t: 'drag', phase: 'begin', s: gesture.s, e: gesture.e, x: event.clientX - box.left, y: event.clientY - box.top});
    event.preventDefault();
    return true;
  }

  document.addEventListener('pointermove', (event) => {
    if (!gesture) return;
    if (Math.hypot(event.clientX - gesture.x0, event.clientY - gesture.y0) >= gesture.min) gesture.began = true;
    gestureMove = {t: 'drag', phase: 'move', s: gesture.s, x: event.clientX - gesture.left, y: event.clientY - gesture.top,
      m: modifierBits(event)};
    if (gestureMoveFrame) return;
    gestureMoveFrame = requestAnimationFrame(() => {
      gestureMoveFrame = 0;
      if (gestureMove) send(gestureMove);
    });
  }, true);

  document.addEventListener('pointerup', (event) => {
    if (!gesture) return;
    const held = gesture;
    gesture = null;
    if (gestureMoveFrame) {
      cancelAnimationFrame(gestureMoveFrame);
      gestureMoveFrame = 0;
      if (gestureMove) send(gestureMove);
    }
    gestureMove = null;
    send({t: 'drag', phase: 'end', s: held.s, x: event.clientX - held.left, y: event.clientY - held.top, m: modifierBits(event)});
    swallowClick = held.began;
  }, true);

  document.addEventListener('click', (event) => {
    if (!swallowClick) return;
    swallowClick = false;
    event.stopPropagation();
    event.preventDefault();
  }, true);

  // Scrolling.

  const scrollFrames = new Map();
  document.addEventListener('scroll', (event) => {
    const view = event.target;
    if (!view.matches || !view.matches('.vx-scroll[data-vx]') || scrollFrames.has(view)) return;
    scrollFrames.set(view, requestAnimationFrame(() => {
      scrollFrames.delete(view);
      // Whether it shows the end of its content as laid out here, which the host may measure shorter.
      const end = view.scrollHeight > view.clientHeight && view.scrollTop >= view.scrollHeight - view.clientHeight - 1;
      send({t: 'scroll', s: surfaceOf(view), e: view.dataset.vx, x: view.scrollLeft, y: view.scrollTop, end});
    }));
  }, true);

  // A scroll view's clip follows the page's scrolling.
  const clipFrames = new Map();
  document.addEventListener('scroll', (event) => {
    const clip = event.target;
    if (!clip.matches || !clip.matches('.vx-clip') || clipFrames.has(clip)) return;
    clipFrames.set(clip, requestAnimationFrame(() => {
      clipFrames.delete(clip);
      send({t: 'clip', s: surfaceOf(clip), x: clip.scrollLeft, y: clip.scrollTop});
    }));
  }, true);

  // Typing.

  function fieldChanged(field) {
    if (!socket || socket.readyState !== WebSocket.OPEN) return;
    unsent.set(field.dataset.vx, field);
    if (!untaken.has(field.dataset.vx)) sendUnsent();
  }

  function sendUnsent() {
    for (const [name, field] of unsent) {
      unsent.delete(name);
      // A field gone from the page with what it held: nothing of the host's shows it any more.
      const surface = surfaceOf(field);
      if (surface === null || field.dataset.vx !== name) continue;
      untaken.set(name, ++textsSent);
      socket.send(JSON.stringify({t: 'text', s: surface, e: name, v: field.value, n: textsSent, d: drawn}));
    }
  }

  // A page going away (a reload, say) sends what its fields hold at once rather than after the host
  // has taken the texts before: the host keeps them for the page that comes next.
  window.addEventListener('pagehide', () => {
    if (unsent.size && socket && socket.readyState === WebSocket.OPEN) sendUnsent();
  });

  // The host took the texts up to this number: a field typed into meanwhile sends its latest.
  function taken(number) {
    if (typeof number !== 'number') return;
    for (const [field, last] of untaken) if (last <= number) untaken.delete(field);
    if (unsent.size && socket && socket.readyState === WebSocket.OPEN) sendUnsent();
  }

  document.addEventListener('input', (event) => {
    const field = event.target;
    if (!field.matches('.vx-field[data-vx]') || event.isComposing) return;
    fieldChanged(field);
  });
  document.addEventListener('compositionstart', (event) => { event.target.composing = true; });
  document.addEventListener('compositionupdate', (event) => {
    const editable = editableOf(event.target);
    if (editable) send({t: 'compose', s: surfaceOf(editable), v: event.data || ''});
  });
  document.addEventListener('compositionend', (event) => {
    const field = event.target;
    field.composing = false;
    if (field.matches && field.matches('.vx-field[data-vx]')) fieldChanged(field);
    const editable = editableOf(field);
    if (editable) send({t: 'compose', s: surfaceOf(editable), v: event.data || '', end: true});
  });

  // Text a text view gets other than from its keys (an emoji panel, say) goes to the host as typed;
  // the browser changes nothing itself.
  document.addEventListener('beforeinput', (event) => {
    const editable = editableOf(event.target);
    if (!editable || event.isComposing || event.inputType.includes('Composition')) return;
    event.preventDefault();
    if (event.inputType === 'insertText' && event.data) send({t: 'compose', s: surfaceOf(editable), v: event.data, end: true});
  });

  document.addEventListener('selectionchange', () => {
    const editable = editableOf(document.activeElement);
    if (!editable || editable.composing) return;
    const chosen = styledText.selection(editable);
    if (!chosen) return;
    const said = chosen[0] + ',' + chosen[1];
    if (said === editable.shownSelection) return;
    editable.shownSelection = said;
    editable.pressed = false;
    send({t: 'select', s: surfaceOf(editable), start: chosen[0], end: chosen[1]});
  });

  // A press in a text view places its caret, which a drawing keeps until the host hears of it.
  document.addEventListener('pointerdown', (event) => {
    const editable = editableOf(event.target);
    if (editable) editable.pressed = true;
  }, true);

  document.addEventListener('focusin', (event) => {
    const editable = editableOf(event.target);
    if (!editable) return;
    if (surfaceOf(editable) === leftEditable) leftEditable = null;
    // The caret the host has, before the selection change of the focus tells the host the
    // browser's own (the start, in a text area never drawn again); a click places it after this.
    showSelection(editable);
    // One the host drew as its first responder has the host's keyboard already: telling it again
    // could come after the host took the view away.
    if (!editable.hasAttribute('data-focus')) send({t: 'focus', s: surfaceOf(editable)});
  });

  // A field's keyboard focus goes to the host, so the field's focus binding follows the page: it
  // turns true as the field takes the focus and false as the focus leaves it for anything but the
  // field drawn again in its place.
  document.addEventListener('focusin', (event) => {
    const field = event.target;
    if (!field.matches || !field.matches('.vx-field[data-vx]') || surfaceOf(field) === null) return;
    send({t: 'fieldfocus', s: surfaceOf(field), e: field.dataset.vx});
  });
  document.addEventListener('focusout', (event) => {
    const field = event.target;
    if (!field.matches || !field.matches('.vx-field[data-vx]')) return;
    const surface = surfaceOf(field), name = field.dataset.vx;
    if (surface === null) return;
    queueMicrotask(() => {
      const active = document.activeElement;
      if (active && active.matches && active.matches('.vx-field') && active.dataset.vx === name) return;
      send({t: 'fieldfocus', s: surface, e: name, left: true});
    });
  });

  // A text view the person leaves stops being the host's first responder, so keys typed elsewhere
  // (a deck's) are not taken for typing; one merely drawn anew keeps it, and so does one left for a
  // button pressed with the pointer (a toolbar's), which takes no keyboard: the keys typed next
  // still go into the text view.
  document.addEventListener('focusout', (event) => {
    const editable = editableOf(event.target);
    if (!editable) return;
    queueMicrotask(() => {
      if (!editable.isConnected || document.activeElement === editable) return;
      if (pressing && !pressing.node.matches('input, textarea, select')) {
        // Not drawn back into it by itself: a field the button's action brings takes the keyboard.
        leftEditable = surfaceOf(editable);
        pressedAway = editable;
        return;
      }
      leftEditable = surfaceOf(editable);
      send({t: 'blur', s: leftEditable});
    });
  });

  // Keys on a text view go to the host as they are, for its key handling; the paste and copy keys
  // leave it to the browser's clipboard events, which carry what the clipboard holds.
  const modifierKeys = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'CapsLock', 'Dead', 'Process', 'Unidentified', 'Compose']);
  function editableKey(event, editable) {
    if (modifierKeys.has(event.key)) return;
    const key = keyName(event);
    const clipboard = (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && (key === 'c' || key === 'v');
    if (clipboard) return;
    event.preventDefault();
    event.stopPropagation();
    const message = {t: 'key', s: surfaceOf(editable), key: key || '', k: event.key, code: event.code,
      shift: event.shiftKey, ctrl: event.ctrlKey, alt: event.altKey, meta: event.metaKey};
    // A command's key (the palette's, say), and what is typed before the host has taken it, are
    // numbered: the field the command brings sends its own characters after these.
    if (key && (keysTaken < keysSent || isBound(event, key))) message.n = ++keysSent;
    send(message);
  }

  const named = {ArrowLeft: 'left', ArrowRight: 'right', ArrowUp: 'up', ArrowDown: 'down', Enter: 'return',
    Escape: 'escape', Tab: 'tab', ' ': 'space', Backspace: 'delete', Delete: 'forwarddelete'};
  const codes = {Backquote: '`', Minus: '-', Equal: '=', BracketLeft: '[', BracketRight: ']', Backslash: '\\',
    Semicolon: ';', Quote: '\'', Comma: ',', Period: '.', Slash: '/'};

  function keyName(event) {
    if (named[event.key]) return named[event.key];
    if (/^F([1-9]|1[0-2])$/.test(event.key)) return event.key.toLowerCase();
    if (/^[a-zA-Z]$/.test(event.key)) return event.key.toLowerCase();
    if (/^Digit[0-9]$/.test(event.code)) return event.code.slice(5);
    if (codes[event.code]) return codes[event.code];
    if (event.key.length === 1 && event.key !== '+') return event.key.toLowerCase();
    return null;
  }

  // Whether the key is a command's: Control standing for Command, or as pressed.
  function isBound(event, key) {
    return boundKeys.has(spec(key, false, event.altKey, event.shiftKey, event.ctrlKey || event.metaKey)) ||
      boundKeys.has(spec(key, event.ctrlKey, event.altKey, event.shiftKey, event.metaKey));
  }

  function spec(key, control, option, shift, command) {
    const words = [];
    if (control) words.push('ctrl');
    if (option) words.push('alt');
    if (shift) words.push('shift');
    if (command) words.push('cmd');
    words.push(key);
    return words.join('+');
  }

  // Terminals: keys as the bytes a terminal reads.
  function terminalOf(node) {
    return node && node.closest ? node.closest('.vx-terminal') : null;
  }

  const terminalKeys = {Enter: '\r', Backspace: '\x7f', Tab: '\t', Escape: '\x1b', ArrowUp: '\x1b[A',
    ArrowDown: '\x1b[B', ArrowRight: '\x1b[C', ArrowLeft: '\x1b[D', Home: '\x1b[H', End: '\x1b[F',
    Delete: '\x1b[3~', PageUp: '\x1b[5~', PageDown: '\x1b[6~', Insert: '\x1b[2~'};

  function terminalBytes(event) {
    if (event.metaKey) return null;
    let bytes = terminalKeys[event.key] || null;
    if (!bytes && event.key.length === 1) {
      bytes = event.key;
      if (event.ctrlKey) {
        const code = event.key.toUpperCase().charCodeAt(0);
        if (code >= 64 && code <= 95) bytes = String.fromCharCode(code - 64);
        else if (event.key === ' ') bytes = '\0';
        else return null;
      }
    }
    if (bytes && event.altKey) bytes = '\x1b' + bytes;
    return bytes;
  }

  // Keys typed into a terminal while a command's key was on its way: once the host has taken it, or
  // a key is typed where the command put the keyboard, they go to the terminal if it still has the
  // keyboard, else to where the host put it (the palette's field), in order and before any later.
  let heldTerminalKeys = [];
  let heldAfter = 0;  // the number of the command's key they wait for

  function releaseTerminalKeys() {
    const held = heldTerminalKeys;
    heldTerminalKeys = [];
    for (const {terminal, bytes, message} of held) {
      if (document.activeElement === terminal && !topModal()) {
        sendToTerminal(terminal, bytes);
      } else if (message.key.length === 1 || ['space', 'delete', 'return'].includes(message.key)) {
        message.s = surfaceOf(document.activeElement) || message.s;
        message.n = ++keysSent;
        send(message);
      }
    }
  }

  function sendToTerminal(terminal, text) {
    send({t: 'input', s: surfaceOf(terminal), v: text});
  }

  // Keys on a stream go to it whole, down and up, unless they are a command's.
  function streamKey(event, down, target = event.target) {
    const stream = streamOf(target);
    if (!stream) return false;
    const key = keyName(event);
    if (down && key && (event.ctrlKey || event.metaKey) &&
        (boundKeys.has(spec(key, false, event.altKey, event.shiftKey, true)) ||
         boundKeys.has(spec(key, event.ctrlKey, event.altKey, event.shiftKey, event.metaKey)))) return false;
    event.preventDefault();
    event.stopPropagation();
    send({t: 'streamkey', s: surfaceOf(stream), key: event.key, code: event.code,
      text: event.key.length === 1 ? event.key : (event.key === 'Enter' ? '\r' : ''), down});
    return true;
  }

  document.addEventListener('keyup', (event) => { streamKey(event, false); }, true);

  document.addEventListener('keydown', (event) => {
    if (event.isComposing || event.keyCode === 229) return;
    // No key reaches a view behind a dialog: the dialog takes the keyboard, and this key with it.
    const modal = topModal();
    if (modal && !modal.contains(event.target)) enterModal(modal);
    let target = modal ? document.activeElement : event.target;
    // What the command opened has the keyboard already: the keys held for it go first.
    if (heldTerminalKeys.length && !terminalOf(target)) releaseTerminalKeys();
    if (!modal && pressedAway && (!target || target === document.body || target === document.documentElement)) {
      const back = pressedAway;
      pressedAway = null;
      if (back.isConnected && back.hasAttribute('data-focus') && !behindModal(back)) {
        back.focus({preventScroll: true});
        target = back;
      }
    }
    if (streamKey(event, true, target)) return;
    const editable = editableOf(target);
    if (editable) {
      editableKey(event, editable);
      return;
    }
    const terminal = terminalOf(target);
    if (terminal) {
      // A key with Control and Shift or Alt may be a command's; plain Control keys are the terminal's.
      const key = keyName(event);
      const command = key && (event.ctrlKey && (event.shiftKey || event.altKey)) &&
        (boundKeys.has(spec(key, false, event.altKey, event.shiftKey, true)) ||
         boundKeys.has(spec(key, true, event.altKey, event.shiftKey, false)));
      const pasting = key === 'v' && event.ctrlKey && !event.altKey && !event.shiftKey;
      const bytes = command || pasting ? null : terminalBytes(event);
      if (bytes) {
        event.preventDefault();
        event.stopPropagation();
        // Typed while a command's key is on its way (the palette's): held until the host has taken
        // it, so what the command opens gets them, not the terminal behind it.
        if (keysTaken < keysSent) {
          if (!heldTerminalKeys.length) heldAfter = keysSent;
          heldTerminalKeys.push({terminal, bytes, message: {t: 'key', s: surfaceOf(terminal), key: keyName(event) || '',
            k: event.key, code: event.code, shift: event.shiftKey, ctrl: event.ctrlKey, alt: event.altKey, meta: event.metaKey}});
        } else {
          sendToTerminal(terminal, bytes);
        }
        return;
      }
      if (pasting) return;
    }
    const key = keyName(event);
    if (!key) return;
    const field = target.matches && target.matches('input, textarea') ? target : null;
    const bound = isBound(event, key);
    const message = {t: 'key', s: surfaceOf(document.activeElement) || lastSurface, key, k: event.key, code: event.code,
      shift: event.shiftKey, ctrl: event.ctrlKey, alt: event.altKey, meta: event.metaKey};
    if (modal) message.modal = true;
    // The paste key lets the browser paste: its paste event brings the clipboard's contents along
    // and the host then presses the key itself.
    const pasting = key === 'v' && (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey;
    if (pasting && !field) return;
    if (bound) {
      // Numbered: what the command opens (a palette, a dialog) may take the keys typed before the
      // page has drawn it, and the page types nothing ahead of them meanwhile.
      event.preventDefault();
      message.n = ++keysSent;
      send(message);
      return;
    }
    // Undo and Redo of the window, unless a field is being edited (it undoes its own typing).
    if (!field && key === 'z' && (event.ctrlKey || event.metaKey) && !event.altKey) {
      event.preventDefault();
      send({t: 'edit', command: event.shiftKey ? 'redo' : 'undo'});
      return;
    }
    // A text editor takes Return as a line feed; a growing field with Shift or Option, and Return
    // alone submits it.
    if (field && field.matches('textarea.vx-lines') && key === 'return') return;
    if (field && field.matches('textarea.vx-grow') && key === 'return' && (event.shiftKey || event.altKey)) return;
    if (field && field.matches('.vx-field[data-vx]') && key === 'return') {
      event.preventDefault();
      send({t: 'submit', s: surfaceOf(field), e: field.dataset.vx});
      return;
    }
    if (key === 'escape') closeMenus(null);
    // A character: the host types it into its focused field when the page has no field there yet,
    // and in the field the page focused while the host has not taken those yet, after them.
    const character = [...event.key].length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey;
    if (character && (!field || (keysTaken < keysSent && field.matches('.vx-field[data-vx]')))) {
      if (field) event.preventDefault();
      message.n = ++keysSent;
      send(message);
      return;
    }
    const editing = field && !event.ctrlKey && !event.metaKey && !['escape', 'up', 'down', 'tab'].includes(key);
    if (editing || (field && (event.ctrlKey || event.metaKey) && 'acvxzy'.includes(key))) return;
    if (key === 'tab' && !bound) return;
    send(message);
  }, true);

  // Clipboard.

  document.addEventListener('copy', () => {
    const active = document.activeElement;
    const text = active && active.matches && active.matches('input, textarea') ?
      active.value.slice(active.selectionStart, active.selectionEnd) : String(getSelection());
    if (text) send({t: 'copy', text});
  });

  document.addEventListener('paste', async (event) => {
    if (event.target.matches && event.target.matches('input, textarea:not(.vx-editable)')) return;
    event.preventDefault();
    const terminal = terminalOf(document.activeElement);
    if (terminal) {
      const text = event.clipboardData.getData('text/plain');
      if (text) sendToTerminal(terminal, text);
      return;
    }
    const data = event.clipboardData;
    const pictures = [...data.items].filter((item) => item.type === 'image/png').map((item) => item.getAsFile()).filter(Boolean);
    const text = data.getData('text/plain');
    send({t: 'paste', s: surfaceOf(document.activeElement) || lastSurface, text: text || undefined,
      files: pictures.map(() => 'pasted.png')});
    for (const picture of pictures) socket.send(await picture.arrayBuffer());
  });

  // Dragging and dropping.

  const dragType = 'application/x-vexo-drag';
  document.addEventListener('dragstart', (event) => {
    const source = handlerOf(event.target, 'drag');
    if (!source) return;
    event.dataTransfer.setData(dragType, '1');
    event.dataTransfer.setData('text/plain', source.textContent.trim());
    event.dataTransfer.effectAllowed = 'copyMove';
    send({t: 'dragstart', s: surfaceOf(source), e: source.dataset.vx});
  });

  let dropping = null;
  function dropTarget(event) { return editableOf(event.target) || handlerOf(event.target, 'drop'); }
  document.addEventListener('dragover', (event) => {
    event.preventDefault();  // nothing dropped anywhere makes the browser leave the page
    const target = dropTarget(event);
    if (target !== dropping) {
      if (dropping) dropping.classList.remove('vx-dropping');
      dropping = target;
      if (dropping) dropping.classList.add('vx-dropping');
    }
    event.dataTransfer.dropEffect = target ? 'copy' : 'none';
  });
  document.addEventListener('dragleave', (event) => {
    if (event.relatedTarget || !dropping) return;
    dropping.classList.remove('vx-dropping');
    dropping = null;
  });
  document.addEventListener('drop', async (event) => {
    event.preventDefault();
    if (dropping) dropping.classList.remove('vx-dropping');
    dropping = null;
    const target = dropTarget(event);
    if (!target) return;
    const transfer = event.dataTransfer;
    // A text view takes drops itself; other drops go to the element that takes them.
    const where = editableOf(target) ? {t: 'drop', s: surfaceOf(target)} : {t: 'drop', s: surfaceOf(target), e: target.dataset.vx};
    if (transfer.types.includes(dragType)) {
      send({...where, internal: true});
      return;
    }
    const files = [...transfer.files];
    if (files.length) {
      // A file larger than the host takes is kept back and named, for the host to tell why.
      const fitting = files.filter((file) => file.size <= fileLimit);
      const refused = files.filter((file) => file.size > fileLimit).map((file) => file.name);
      send({...where, files: fitting.map((file) => file.name), refused: refused.length ? refused : undefined});
      for (const file of fitting) socket.send(await file.arrayBuffer());
      return;
    }
    const text = transfer.getData('text/plain');
    if (text) send({...where, text});
  });

  dark.addEventListener('change', () => send({t: 'scheme', dark: dark.matches}));
  watchDisplay();
  connect();
})();
