// Surfaces the host draws on its own and their frames: streams (web pages, window mirrors) shown as
// the pictures the host sends, with their sizes; terminals, sized in cells; which of them takes the
// keyboard when drawn as the first responder; and the links to the other open windows.
'use strict';
(() => {
  const {state, connection, drawing, menus} = vx;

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
    const slot = drawing.byId('s' + surface);
    const canvas = slot ? slot.querySelector(':scope > .vx-stream > canvas.vx-frame') : null;
    if (!canvas || (framesDrawn.get(surface) || 0) > number) {
      picture.close();
      return;
    }
    framesDrawn.set(surface, number);
    if (canvas.width !== picture.width) canvas.width = picture.width;
    if (canvas.height !== picture.height) canvas.height = picture.height;
    const context = canvas.getContext('2d');
    context.drawImage(picture, 0, 0);
    picture.close();
    canvas.dataset.frames = String(Number(canvas.dataset.frames || 0) + 1);
  }

  function streamOf(node) {
    return node && node.closest ? node.closest('.vx-stream') : null;
  }

  // Where the pointer is on the stream, and the size the stream is shown at.
  function streamPlace(stream, event) {
    const box = stream.getBoundingClientRect();
    return {s: drawing.surfaceOf(stream), x: event.clientX - box.left, y: event.clientY - box.top,
      w: Math.round(box.width), h: Math.round(box.height)};
  }

  const sizes = new ResizeObserver((entries) => {
    for (const entry of entries) {
      const stream = entry.target;
      if (!document.contains(stream)) continue;
      connection.send({t: 'size', s: drawing.surfaceOf(stream), w: Math.round(entry.contentRect.width), h: Math.round(entry.contentRect.height)});
    }
  });

  function watchStreams(root) {
    const streams = root.matches && root.matches('.vx-stream') ? [root] : [];
    if (root.querySelectorAll) streams.push(...root.querySelectorAll('.vx-stream'));
    for (const stream of streams) sizes.observe(stream);
  }

  // Terminals take the size in cells they are shown at. Their place (the surface holding the
  // terminal, which stays while the terminal is drawn anew) is watched; a hidden one keeps its size.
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
    if (state.cellsSent.get(surface) === said) return;
    state.cellsSent.set(surface, said);
    connection.send({t: 'cells', s: surface, rows: cells.rows, cols: cells.cols});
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
    const others = windows.filter((shown) => (shown.main ? '' : shown.id) !== state.windowID);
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
      link.href = (shown.main ? '/' : '/window/' + encodeURIComponent(shown.id)) + '?token=' + encodeURIComponent(state.token);
      link.target = shown.id;
      link.textContent = shown.title || shown.id;
      return link;
    }));
  }

  // A stream the host made the first responder takes the keys, unless the person is typing elsewhere.
  function takeStreamFocus(root) {
    const wanted = root.matches && root.matches('.vx-stream[data-focus]') ? root :
      root.querySelector && root.querySelector('.vx-stream[data-focus]');
    const active = document.activeElement;
    if (!wanted || wanted === active || menus.behindModal(wanted)) return;
    if (active && active.matches && active.matches('input, textarea, select, [contenteditable], .vx-terminal')) return;
    // Nor does it take them from the surface the person last clicked.
    if (state.lastSurface !== null && drawing.surfaceOf(wanted) !== state.lastSurface) return;
    wanted.focus({preventScroll: true});
  }

  // The terminal the host has just made the first responder (a new terminal tab) takes the keys from
  // whatever had them, unless the person is typing in a field or a dialog is open; one drawn again
  // while it keeps the keyboard takes nothing, so a screen that changes often pulls no keys back.
  function takeTerminalFocus(root) {
    const terminals = root.matches && root.matches('.vx-terminal') ? [root] :
      root.querySelectorAll ? [...root.querySelectorAll('.vx-terminal')] : [];
    for (const terminal of terminals) {
      const surface = drawing.surfaceOf(terminal);
      if (!terminal.hasAttribute('data-focus')) {
        if (surface === state.focusedTerminal) state.focusedTerminal = null;
        continue;
      }
      if (surface === state.focusedTerminal) continue;
      state.focusedTerminal = surface;
      const active = document.activeElement;
      if (terminal === active || menus.behindModal(terminal) || menus.topModal()) continue;
      if (active && active.matches && active.matches('input, textarea:not(.vx-editable), select, .vx-field')) continue;
      terminal.focus({preventScroll: true});
    }
  }

  // The terminal a node is in.
  function terminalOf(node) {
    return node && node.closest ? node.closest('.vx-terminal') : null;
  }

  Object.assign(vx.surfaces, {showFrame, streamOf, streamPlace, watchStreams, watchTerminals, terminalPlaces, showWindows,
    takeStreamFocus, takeTerminalFocus, terminalOf});
})();
