// Menus and dialogs: menus held open across drawings and patches (and opened upward near the
// bottom), context menus, popovers hung from their anchors, and dialogs, which take every key while
// they are open and give the keyboard back when they close.
'use strict';
(() => {
  const {drawing, fields} = vx;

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
      const slot = drawing.byId('s' + back.editable);
      node = slot && slot.querySelector('.vx-editable');
    }
    if (!node) return;
    node.focus({preventScroll: true});
    if (fields.editableOf(node)) fields.showSelection(node);
  }

  // Focus goes to the dialog's field that asks for it, else its first field, else the dialog itself.
  function enterModal(modal) {
    const active = document.activeElement;
    if (active && active !== document.body && !modal.contains(active) && !behindModalOf(active, modal)) {
      beforeModal = {node: active, vx: active.dataset ? active.dataset.vx : undefined,
        editable: fields.editableOf(active) ? drawing.surfaceOf(active) : null};
    }
    const inputs = [...modal.querySelectorAll('.vx-field:not([disabled])')];
    const field = inputs.find((each) => each.hasAttribute('data-focused')) || inputs[0];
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
    return [...document.querySelectorAll('details.vx-menu[open][data-menu]')].map((menu) => [drawing.surfaceOf(menu), menu.dataset.menu]);
  }

  function reopenMenus(shown) {
    for (const [surface, name] of shown) {
      for (const menu of document.querySelectorAll('details.vx-menu[data-menu="' + name + '"]')) {
        if (!menu.open && drawing.surfaceOf(menu) === surface) menu.open = true;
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

  document.addEventListener('contextmenu', (event) => {
    const owner = drawing.handlerOf(event.target, 'context');
    if (!owner) return;
    const menu = owner.querySelector(':scope > .vx-context-menu');
    if (!menu) return;
    event.preventDefault();
    closeMenus(null);
    menu.style.left = event.clientX + 'px';
    menu.style.top = event.clientY + 'px';
    menu.hidden = false;
  });

  Object.assign(vx.menus, {openMenus, reopenMenus, closeMenus, topModal, behindModal, settleModal, enterModal, placePopovers});
})();
