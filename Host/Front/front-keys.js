// Keys: where each key goes (a dialog, a stream, a text view, a terminal, a field or the host), the
// commands' shortcuts numbered so what they open takes the keys typed after them, keys typed into a
// terminal held while a command's key is on its way, and the clipboard's copy and paste.
'use strict';
(() => {
  const {state, connection, drawing, fields, menus, surfaces} = vx;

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
    const message = {t: 'key', s: drawing.surfaceOf(editable), key: key || '', k: event.key, code: event.code,
      shift: event.shiftKey, ctrl: event.ctrlKey, alt: event.altKey, meta: event.metaKey};
    // A command's key (the palette's, say), and what is typed before the host has taken it, are
    // numbered: the field the command brings sends its own characters after these.
    if (key && (state.keysTaken < state.keysSent || isBound(event, key))) message.n = ++state.keysSent;
    connection.send(message);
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
    return state.boundKeys.has(spec(key, false, event.altKey, event.shiftKey, event.ctrlKey || event.metaKey)) ||
      state.boundKeys.has(spec(key, event.ctrlKey, event.altKey, event.shiftKey, event.metaKey));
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
  function releaseTerminalKeys() {
    const held = state.heldTerminalKeys;
    state.heldTerminalKeys = [];
    for (const {terminal, bytes, message} of held) {
      if (document.activeElement === terminal && !menus.topModal()) {
        sendToTerminal(terminal, bytes);
      } else if (message.key.length === 1 || ['space', 'delete', 'return'].includes(message.key)) {
        message.s = drawing.surfaceOf(document.activeElement) || message.s;
        message.n = ++state.keysSent;
        connection.send(message);
      }
    }
  }

  function sendToTerminal(terminal, text) {
    connection.send({t: 'input', s: drawing.surfaceOf(terminal), v: text});
  }

  // Keys on a stream go to it whole, down and up, unless they are a command's.
  function streamKey(event, down, target = event.target) {
    const stream = surfaces.streamOf(target);
    if (!stream) return false;
    const key = keyName(event);
    if (down && key && (event.ctrlKey || event.metaKey) &&
        (state.boundKeys.has(spec(key, false, event.altKey, event.shiftKey, true)) ||
         state.boundKeys.has(spec(key, event.ctrlKey, event.altKey, event.shiftKey, event.metaKey)))) return false;
    event.preventDefault();
    event.stopPropagation();
    connection.send({t: 'streamkey', s: drawing.surfaceOf(stream), key: event.key, code: event.code,
      text: event.key.length === 1 ? event.key : (event.key === 'Enter' ? '\r' : ''), down});
    return true;
  }

  document.addEventListener('keyup', (event) => { streamKey(event, false); }, true);

  document.addEventListener('keydown', (event) => {
    if (event.isComposing || event.keyCode === 229) return;
    // No key reaches a view behind a dialog: the dialog takes the keyboard, and this key with it.
    const modal = menus.topModal();
    if (modal && !modal.contains(event.target)) menus.enterModal(modal);
    let target = modal ? document.activeElement : event.target;
    // What the command opened has the keyboard already: the keys held for it go first.
    if (state.heldTerminalKeys.length && !surfaces.terminalOf(target)) releaseTerminalKeys();
    if (!modal && state.pressedAway && (!target || target === document.body || target === document.documentElement)) {
      const back = state.pressedAway;
      state.pressedAway = null;
      if (back.isConnected && back.hasAttribute('data-focus') && !menus.behindModal(back)) {
        back.focus({preventScroll: true});
        target = back;
      }
    }
    if (streamKey(event, true, target)) return;
    const editable = fields.editableOf(target);
    if (editable) {
      editableKey(event, editable);
      return;
    }
    const terminal = surfaces.terminalOf(target);
    if (terminal) {
      // A key with Control and Shift or Alt may be a command's; plain Control keys are the terminal's.
      const key = keyName(event);
      const command = key && (event.ctrlKey && (event.shiftKey || event.altKey)) &&
        (state.boundKeys.has(spec(key, false, event.altKey, event.shiftKey, true)) ||
         state.boundKeys.has(spec(key, true, event.altKey, event.shiftKey, false)));
      const pasting = key === 'v' && event.ctrlKey && !event.altKey && !event.shiftKey;
      const bytes = command || pasting ? null : terminalBytes(event);
      if (bytes) {
        event.preventDefault();
        event.stopPropagation();
        // Typed while a command's key is on its way (the palette's): held until the host has taken
        // it, so what the command opens gets them, not the terminal behind it.
        if (state.keysTaken < state.keysSent) {
          if (!state.heldTerminalKeys.length) state.heldAfter = state.keysSent;
          state.heldTerminalKeys.push({terminal, bytes, message: {t: 'key', s: drawing.surfaceOf(terminal), key: keyName(event) || '',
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
    const message = {t: 'key', s: drawing.surfaceOf(document.activeElement) || state.lastSurface, key, k: event.key, code: event.code,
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
      message.n = ++state.keysSent;
      connection.send(message);
      return;
    }
    // Undo and Redo of the window, unless a field is being edited (it undoes its own typing).
    if (!field && key === 'z' && (event.ctrlKey || event.metaKey) && !event.altKey) {
      event.preventDefault();
      connection.send({t: 'edit', command: event.shiftKey ? 'redo' : 'undo'});
      return;
    }
    // A text editor takes Return as a line feed; a growing field with Shift or Option, and Return
    // alone submits it.
    if (field && field.matches('textarea.vx-lines') && key === 'return') return;
    if (field && field.matches('textarea.vx-grow') && key === 'return' && (event.shiftKey || event.altKey)) return;
    if (field && field.matches('.vx-field[data-vx]') && key === 'return') {
      event.preventDefault();
      connection.send({t: 'submit', s: drawing.surfaceOf(field), e: field.dataset.vx});
      return;
    }
    if (key === 'escape') menus.closeMenus(null);
    // A character: the host types it into its focused field when the page has no field there yet,
    // and in the field the page focused while the host has not taken those yet, after them.
    const character = [...event.key].length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey;
    if (character && (!field || (state.keysTaken < state.keysSent && field.matches('.vx-field[data-vx]')))) {
      if (field) event.preventDefault();
      message.n = ++state.keysSent;
      connection.send(message);
      return;
    }
    const editing = field && !event.ctrlKey && !event.metaKey && !['escape', 'up', 'down', 'tab'].includes(key);
    if (editing || (field && (event.ctrlKey || event.metaKey) && 'acvxzy'.includes(key))) return;
    if (key === 'tab' && !bound) return;
    connection.send(message);
  }, true);

  // Clipboard.

  document.addEventListener('copy', (event) => {
    const active = document.activeElement;
    const inField = active && active.matches && active.matches('input, textarea');
    const whole = inField ? null : wholeOfCutTexts();
    const text = inField ? active.value.slice(active.selectionStart, active.selectionEnd) : whole ?? String(getSelection());
    if (whole) {
      event.clipboardData.setData('text/plain', whole);
      event.preventDefault();
    }
    if (text) connection.send({t: 'copy', text});
  });

  // A text cut in its middle shows two halves drawn over its whole text: the selection holds the
  // halves, the copy holds the whole text of each such text it touches. Null when it touches none.
  function wholeOfCutTexts() {
    const selection = getSelection();
    if (!selection.rangeCount || selection.isCollapsed) return null;
    const cut = [...document.querySelectorAll('.vx-cut-middle')].filter((node) => selection.containsNode(node, true));
    if (!cut.length) return null;
    const held = selection.getRangeAt(0);
    const range = held.cloneRange();
    for (const node of cut) {
      if (node.contains(range.startContainer)) range.setStartBefore(node);
      if (node.contains(range.endContainer)) range.setEndAfter(node);
    }
    // Read as the page shows it, with each cut text shown whole for the moment of the reading.
    for (const node of cut) node.classList.add('vx-cut-whole');
    selection.removeAllRanges();
    selection.addRange(range);
    const text = String(selection);
    selection.removeAllRanges();
    selection.addRange(held);
    for (const node of cut) node.classList.remove('vx-cut-whole');
    return text;
  }

  document.addEventListener('paste', async (event) => {
    if (event.target.matches && event.target.matches('input, textarea:not(.vx-editable)')) return;
    event.preventDefault();
    const terminal = surfaces.terminalOf(document.activeElement);
    if (terminal) {
      const text = event.clipboardData.getData('text/plain');
      if (text) sendToTerminal(terminal, text);
      return;
    }
    const data = event.clipboardData;
    const pictures = [...data.items].filter((item) => item.type === 'image/png').map((item) => item.getAsFile()).filter(Boolean);
    const text = data.getData('text/plain');
    connection.send({t: 'paste', s: drawing.surfaceOf(document.activeElement) || state.lastSurface, text: text || undefined,
      files: pictures.map(() => 'pasted.png')});
    for (const picture of pictures) state.socket.send(await picture.arrayBuffer());
  });

  Object.assign(vx.keys, {releaseTerminalKeys});
})();
