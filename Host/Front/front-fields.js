// Fields and typing: the fields the person types in (their text sent one at a time and kept over
// older drawings, their caret and composition, their focus told to the host), and the text views
// the host edits (selection, composition, pastes and focus), with which view takes the keyboard
// when a drawing comes.
'use strict';
(() => {
  const {state, connection, drawing, menus, styledText, surfaces} = vx;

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
    if (!state.untaken.has(field.dataset.vx) && !field.composing && value !== field.value) field.value = value;
    twin.replaceWith(field);
  }

  function refocus(kept) {
    if (!kept || !document.contains(kept.field)) return;
    if (menus.behindModal(kept.field)) return;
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

  function freshField(node) {
    const fields = node.matches('.vx-field') ? [node] : [...node.querySelectorAll('.vx-field:not([disabled])')];
    return fields.find((field) => field.hasAttribute('data-focused')) || null;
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
    const drawn = drawing.fragment(html);
    const fresh = drawn.firstElementChild;
    if (!fresh || drawn.childElementCount !== 1 || !fresh.matches('.vx-editable') ||
        styledText.styled(fresh) !== styledText.styled(shown)) return false;
    // Read before the new drawing replaces the text: a click that gave the view its focus may have
    // placed the caret after the host drew the focus.
    const untold = shown.composing ? null : untoldSelection(shown);
    if (styledText.styled(shown)) styledText.redraw(shown, fresh);
    shown.setAttribute('style', fresh.getAttribute('style') || '');
    shown.toggleAttribute('data-focus', fresh.hasAttribute('data-focus'));
    if (!fresh.hasAttribute('data-focus') && drawing.surfaceOf(slot) === leftEditable) leftEditable = null;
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
        connection.send({t: 'select', s: drawing.surfaceOf(shown), start: untold[0], end: untold[1]});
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
  document.addEventListener('focusin', (event) => {
    if (!state.pressedAway || event.target === state.pressedAway) return;
    if (state.pressing && state.pressing.node.contains(event.target) && !state.pressing.node.matches('input, textarea, select')) return;
    // The keyboard went elsewhere for good (a field the button brought): the host hears it now.
    const left = state.pressedAway;
    state.pressedAway = null;
    if (left.isConnected && drawing.surfaceOf(left) !== null) connection.send({t: 'blur', s: drawing.surfaceOf(left)});
  });

  // The text view the host made the first responder takes the typing when nothing else has it.
  function takeFocus(root) {
    surfaces.takeStreamFocus(root);
    surfaces.takeTerminalFocus(root);
    const wanted = root.matches && root.matches('.vx-editable[data-focus]') ? root :
      root.querySelector && root.querySelector('.vx-editable[data-focus]');
    const active = document.activeElement;
    if (!wanted || wanted === active || (active && active !== document.body) || menus.behindModal(wanted)) return;
    if (leftEditable !== null && drawing.surfaceOf(wanted) === leftEditable) return;
    wanted.focus({preventScroll: true});
    showSelection(wanted);
  }

  // Typing.

  function fieldChanged(field) {
    if (!state.socket || state.socket.readyState !== WebSocket.OPEN) return;
    state.unsent.set(field.dataset.vx, field);
    if (!state.untaken.has(field.dataset.vx)) sendUnsent();
  }

  function sendUnsent() {
    for (const [name, field] of state.unsent) {
      state.unsent.delete(name);
      // A field gone from the page with what it held: nothing of the host's shows it any more.
      const surface = drawing.surfaceOf(field);
      if (surface === null || field.dataset.vx !== name) continue;
      state.untaken.set(name, ++state.textsSent);
      state.socket.send(JSON.stringify({t: 'text', s: surface, e: name, v: field.value, n: state.textsSent, d: state.drawn}));
    }
  }

  // A page going away (a reload, say) sends what its fields hold at once rather than after the host
  // has taken the texts before: the host keeps them for the page that comes next.
  window.addEventListener('pagehide', () => {
    if (state.unsent.size && state.socket && state.socket.readyState === WebSocket.OPEN) sendUnsent();
  });

  // The host took the texts up to this number: a field typed into meanwhile sends its latest.
  function taken(number) {
    if (typeof number !== 'number') return;
    for (const [field, last] of state.untaken) if (last <= number) state.untaken.delete(field);
    if (state.unsent.size && state.socket && state.socket.readyState === WebSocket.OPEN) sendUnsent();
  }

  // Text that comes into a field without its keys (an input method's word, an emoji panel's
  // character) while keys typed before the field had the keyboard are still on their way to the host:
  // it goes after them, as they do, rather than ahead of them.
  document.addEventListener('beforeinput', (event) => {
    const field = event.target;
    if (!field.matches || !field.matches('.vx-field[data-vx]') || event.isComposing) return;
    if (event.inputType !== 'insertText' || !event.data || state.keysTaken >= state.keysSent) return;
    event.preventDefault();
    for (const character of event.data) {
      connection.send({t: 'key', s: drawing.surfaceOf(field), key: character.toLowerCase(), k: character, code: '', shift: false,
        ctrl: false, alt: false, meta: false, n: ++state.keysSent});
    }
  });
  document.addEventListener('input', (event) => {
    const field = event.target;
    if (!field.matches('.vx-field[data-vx]') || event.isComposing) return;
    fieldChanged(field);
  });
  document.addEventListener('compositionstart', (event) => { event.target.composing = true; });
  document.addEventListener('compositionupdate', (event) => {
    const editable = editableOf(event.target);
    if (editable) connection.send({t: 'compose', s: drawing.surfaceOf(editable), v: event.data || ''});
  });
  document.addEventListener('compositionend', (event) => {
    const field = event.target;
    field.composing = false;
    if (field.matches && field.matches('.vx-field[data-vx]')) fieldChanged(field);
    const editable = editableOf(field);
    if (editable) connection.send({t: 'compose', s: drawing.surfaceOf(editable), v: event.data || '', end: true});
  });

  // Text a text view gets other than from its keys (an emoji panel, say) goes to the host as typed;
  // the browser changes nothing itself.
  document.addEventListener('beforeinput', (event) => {
    const editable = editableOf(event.target);
    if (!editable || event.isComposing || event.inputType.includes('Composition')) return;
    event.preventDefault();
    if (event.inputType === 'insertText' && event.data) connection.send({t: 'compose', s: drawing.surfaceOf(editable), v: event.data, end: true});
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
    connection.send({t: 'select', s: drawing.surfaceOf(editable), start: chosen[0], end: chosen[1]});
  });

  // A press in a text view places its caret, which a drawing keeps until the host hears of it.
  document.addEventListener('pointerdown', (event) => {
    const editable = editableOf(event.target);
    if (editable) editable.pressed = true;
  }, true);

  document.addEventListener('focusin', (event) => {
    const editable = editableOf(event.target);
    if (!editable) return;
    if (drawing.surfaceOf(editable) === leftEditable) leftEditable = null;
    // The caret the host has, before the selection change of the focus tells the host the
    // browser's own (the start, in a text area never drawn again); a click places it after this.
    showSelection(editable);
    // One the host drew as its first responder has the host's keyboard already: telling it again
    // could come after the host took the view away.
    if (!editable.hasAttribute('data-focus')) connection.send({t: 'focus', s: drawing.surfaceOf(editable)});
  });

  // A field's keyboard focus goes to the host, so the field's focus binding follows the page: it
  // turns true as the field takes the focus and false as the focus leaves it for anything but the
  // field drawn again in its place.
  document.addEventListener('focusin', (event) => {
    const field = event.target;
    if (!field.matches || !field.matches('.vx-field[data-vx]') || drawing.surfaceOf(field) === null) return;
    connection.send({t: 'fieldfocus', s: drawing.surfaceOf(field), e: field.dataset.vx});
  });
  document.addEventListener('focusout', (event) => {
    const field = event.target;
    if (!field.matches || !field.matches('.vx-field[data-vx]')) return;
    const surface = drawing.surfaceOf(field), name = field.dataset.vx;
    if (surface === null) return;
    queueMicrotask(() => {
      const active = document.activeElement;
      if (active && active.matches && active.matches('.vx-field') && active.dataset.vx === name) return;
      connection.send({t: 'fieldfocus', s: surface, e: name, left: true});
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
      if (state.pressing && !state.pressing.node.matches('input, textarea, select')) {
        // Not drawn back into it by itself: a field the button's action brings takes the keyboard.
        leftEditable = drawing.surfaceOf(editable);
        state.pressedAway = editable;
        return;
      }
      leftEditable = drawing.surfaceOf(editable);
      connection.send({t: 'blur', s: leftEditable});
    });
  });

  Object.assign(vx.fields, {focusedField, keepFocused, refocus, takeKeyboard, freshField, editableOf, showSelection,
    redrawEditable, takeFocus, taken, sendUnsent});
})();
