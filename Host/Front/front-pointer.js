// The pointer: presses and releases of buttons (a release over a button drawn anew still clicks),
// taps and links, the hover, streams and views that take the pointer themselves, drag gestures,
// scrolling told to the host, and dragging and dropping.
'use strict';
(() => {
  const {state, connection, drawing, fields, menus, surfaces} = vx;

  let streamPressed = null;  // the stream the pointer went down on, which gets its release
  const clickSlop = 4;       // how far, in CSS pixels, a pointer may wander during a click

  // The modifier keys of a pointer event as the host counts them: 1 Command (Control or Meta),
  // 2 Shift, 4 Option (Alt).
  const modifierBits = (event) => ((event.ctrlKey || event.metaKey) ? 1 : 0) | (event.shiftKey ? 2 : 0) |
    (event.altKey ? 4 : 0);

  document.addEventListener('pointerdown', (event) => {
    state.lastSurface = drawing.surfaceOf(event.target);
    const stream = surfaces.streamOf(event.target);
    if (stream) {
      menus.closeMenus(null);
      stream.focus({preventScroll: true});
      streamPressed = stream;
      connection.send({t: 'pointer', kind: 'down', button: event.button, n: event.detail || 1, ...surfaces.streamPlace(stream, event)});
      event.preventDefault();
      return;
    }
    menus.closeMenus(event.target);
    const pointerSurface = pointerSurfaceOf(event.target);
    if (pointerSurface) {
      connection.send({t: 'down', s: Number(pointerSurface.dataset.s), ...placeIn(pointerSurface, event), n: event.detail || 1,
        m: modifierBits(event)});
      // The view takes the keys: no field keeps them.
      const active = document.activeElement;
      if (active && active !== document.body && !pointerSurface.contains(active)) active.blur();
    }
    if (gestureStart(event)) return;
    // A popover closes by itself when the pointer goes down outside it and its anchor.
    for (const popover of document.querySelectorAll('.vx-popover[data-vx]')) {
      const anchor = popover.closest('.vx-layered');
      if (!(anchor && anchor.contains(event.target))) connection.send({t: 'dismiss', s: drawing.surfaceOf(popover), e: popover.dataset.vx});
    }
    if (event.button !== 0) return;
    const button = drawing.handlerOf(event.target, 'press');
    if (!button || button.disabled || button.getAttribute('aria-disabled') === 'true') return;
    state.pressing = {node: button, s: drawing.surfaceOf(button), e: button.dataset.vx, x: event.clientX, y: event.clientY};
    connection.send({t: 'press', s: state.pressing.s, e: state.pressing.e});
  }, true);

  document.addEventListener('pointerup', (event) => {
    if (streamPressed) {
      const stream = streamPressed;
      streamPressed = null;
      if (document.contains(stream))
        connection.send({t: 'pointer', kind: 'up', button: event.button, n: event.detail || 1, ...surfaces.streamPlace(stream, event)});
      return;
    }
    if (!state.pressing) return;
    const held = state.pressing;
    state.pressing = null;
    // A drawing may have put a new element in the button's place while it was held, or moved the
    // button from under a pointer that stayed put (a sheet growing as its answers come): the
    // release is inside when it is over the same button, old element or new, or where the press was.
    const now = drawing.handlerOf(event.target, 'press');
    const stayed = Math.hypot(event.clientX - held.x, event.clientY - held.y) <= clickSlop;
    const inside = stayed || held.node.contains(event.target) ||
      (now !== null && drawing.surfaceOf(now) === held.s && now.dataset.vx === held.e);
    connection.send({t: 'release', s: held.s, e: held.e, inside, m: modifierBits(event)});
    if (inside && held.node.closest('.vx-menu-items, .vx-context-menu')) menus.closeMenus(null);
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
    const linked = link ? drawing.handlerOf(link, 'link') : null;
    if (linked) {
      connection.send({t: 'link', s: drawing.surfaceOf(linked), e: linked.dataset.vx, href: link.dataset.href});
      return;
    }
    // A button pressed with the pointer acted on release; one activated from the keyboard acts now.
    const button = drawing.handlerOf(target, 'press');
    if (button) {
      if (event.detail === 0) connection.send({t: 'tap', s: drawing.surfaceOf(button), e: button.dataset.vx, n: 1, m: modifierBits(event)});
      return;
    }
    const twice = event.detail === 2 ? drawing.handlerOf(target, 'doubletap') : null;
    const tapped = twice || drawing.handlerOf(target, 'tap');
    if (!tapped) return;
    const tap = {t: 'tap', s: drawing.surfaceOf(tapped), e: tapped.dataset.vx, n: twice ? 2 : 1, m: modifierBits(event)};
    // A tap that asks where it happened: measured in the space it names, or in its own box.
    const name = tapped.dataset.tapSpace;
    if (name) {
      let space = tapped;
      for (let at = tapped; name !== '-' && at; at = at.parentElement) {
        if (at.dataset && at.dataset.space === name) { space = at; break; }
      }
      Object.assign(tap, placeIn(space, event));
    }
    connection.send(tap);
  }

  document.addEventListener('contextmenu', (event) => {
    if (surfaces.streamOf(event.target)) event.preventDefault();  // the secondary button is the stream's
  }, true);

  let streamMoveFrame = 0;
  let streamMove = null;
  document.addEventListener('pointermove', (event) => {
    const stream = streamPressed || surfaces.streamOf(event.target);
    if (!stream) return;
    streamMove = {t: 'pointer', kind: 'move', ...surfaces.streamPlace(stream, event)};
    if (streamMoveFrame) return;
    streamMoveFrame = requestAnimationFrame(() => {
      streamMoveFrame = 0;
      connection.send(streamMove);
    });
  });

  document.addEventListener('wheel', (event) => {
    const stream = surfaces.streamOf(event.target);
    if (!stream) return;
    event.preventDefault();
    const scale = event.deltaMode === 1 ? 40 : event.deltaMode === 2 ? 800 : 1;
    connection.send({t: 'pointer', kind: 'wheel', dx: event.deltaX * scale, dy: event.deltaY * scale, ...surfaces.streamPlace(stream, event)});
  }, {passive: false, capture: true});

  let hovered = '';
  let hoverFrame = 0;
  let hoverTarget = null;
  document.addEventListener('pointermove', (event) => {
    hoverTarget = event.target;
    if (hoverFrame) return;
    hoverFrame = requestAnimationFrame(() => {
      hoverFrame = 0;
      const at = drawing.elementOf(hoverTarget);
      const key = at ? at.s + '-' + at.e : '';
      if (key === hovered) return;
      hovered = key;
      connection.send(at ? {t: 'hover', s: at.s, e: at.e} : {t: 'hover'});
    });
  });
  document.documentElement.addEventListener('pointerleave', () => {
    if (!hovered) return;
    hovered = '';
    connection.send({t: 'hover'});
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
      connection.send({t: 'size', s: Number(entry.target.dataset.s), w: Math.round(entry.contentRect.width), h: Math.round(entry.contentRect.height)});
    }
  });

  // Hosting views that fill their place hear its size too, to lay their content out for it.
  function watchPointerSurfaces(root) {
    const which = '.vx-surface[data-pointer], .vx-surface[data-sized]';
    const watched = root.matches && root.matches(which) ? [root] : [];
    if (root.querySelectorAll) watched.push(...root.querySelectorAll(which));
    for (const surface of watched) pointerSizes.observe(surface);
  }

  let pointerOver = null;  // the pointer surface the pointer is over
  let pointerMoveFrame = 0;
  let pointerMove = null;
  function pointerLeft() {
    if (pointerOver && document.contains(pointerOver)) connection.send({t: 'exit', s: Number(pointerOver.dataset.s)});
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
      connection.send(pointerMove);
    });
  });
  document.documentElement.addEventListener('pointerleave', pointerLeft);

  document.addEventListener('wheel', (event) => {
    const surface = pointerSurfaceOf(event.target);
    if (!surface) return;
    event.preventDefault();
    const where = {s: Number(surface.dataset.s), ...placeIn(surface, event)};
    if (event.ctrlKey) {
      connection.send({t: 'magnify', ...where, v: -event.deltaY / 100});
      return;
    }
    // The platform's deltas: positive when the content follows the fingers down and right; pixels
    // are precise, lines are not.
    const precise = event.deltaMode === 0;
    const pages = event.deltaMode === 2 ? 20 : 1;
    connection.send({t: 'wheel', ...where, dx: -event.deltaX * pages, dy: -event.deltaY * pages, precise,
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
    const owner = drawing.handlerOf(event.target, 'gesture');
    if (!owner) return false;
    const button = drawing.handlerOf(event.target, 'press');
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
    gesture = {s: drawing.surfaceOf(owner), e: owner.dataset.vx, left: box.left, top: box.top, x0: event.clientX, y0: event.clientY,
      min: Number(owner.dataset.gestureMin || 0), began: false};
    connection.send({t: 'drag', phase: 'begin', s: gesture.s, e: gesture.e, x: event.clientX - box.left, y: event.clientY - box.top});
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
      if (gestureMove) connection.send(gestureMove);
    });
  }, true);

  document.addEventListener('pointerup', (event) => {
    if (!gesture) return;
    const held = gesture;
    gesture = null;
    if (gestureMoveFrame) {
      cancelAnimationFrame(gestureMoveFrame);
      gestureMoveFrame = 0;
      if (gestureMove) connection.send(gestureMove);
    }
    gestureMove = null;
    connection.send({t: 'drag', phase: 'end', s: held.s, x: event.clientX - held.left, y: event.clientY - held.top, m: modifierBits(event)});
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
      connection.send({t: 'scroll', s: drawing.surfaceOf(view), e: view.dataset.vx, x: view.scrollLeft, y: view.scrollTop, end});
    }));
  }, true);

  // A scroll view's clip follows the page's scrolling.
  const clipFrames = new Map();
  document.addEventListener('scroll', (event) => {
    const clip = event.target;
    if (!clip.matches || !clip.matches('.vx-clip') || clipFrames.has(clip)) return;
    clipFrames.set(clip, requestAnimationFrame(() => {
      clipFrames.delete(clip);
      connection.send({t: 'clip', s: drawing.surfaceOf(clip), x: clip.scrollLeft, y: clip.scrollTop});
    }));
  }, true);

  // Dragging and dropping.

  const dragType = 'application/x-vexo-drag';
  document.addEventListener('dragstart', (event) => {
    const source = drawing.handlerOf(event.target, 'drag');
    if (!source) return;
    event.dataTransfer.setData(dragType, '1');
    event.dataTransfer.setData('text/plain', source.textContent.trim());
    event.dataTransfer.effectAllowed = 'copyMove';
    connection.send({t: 'dragstart', s: drawing.surfaceOf(source), e: source.dataset.vx});
  });

  let dropping = null;
  function dropTarget(event) { return fields.editableOf(event.target) || drawing.handlerOf(event.target, 'drop'); }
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
    const where = fields.editableOf(target) ? {t: 'drop', s: drawing.surfaceOf(target)} : {t: 'drop', s: drawing.surfaceOf(target), e: target.dataset.vx};
    if (transfer.types.includes(dragType)) {
      connection.send({...where, internal: true});
      return;
    }
    const files = [...transfer.files];
    if (files.length) {
      // A file larger than the host takes is kept back and named, for the host to tell why.
      const fitting = files.filter((file) => file.size <= state.fileLimit);
      const refused = files.filter((file) => file.size > state.fileLimit).map((file) => file.name);
      connection.send({...where, files: fitting.map((file) => file.name), refused: refused.length ? refused : undefined});
      for (const file of fitting) state.socket.send(await file.arrayBuffer());
      return;
    }
    const text = transfer.getData('text/plain');
    if (text) connection.send({...where, text});
  });

  Object.assign(vx.pointer, {watchPointerSurfaces});
})();
