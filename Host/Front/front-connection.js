// The connection to the host: the WebSocket, opened again when it drops, every message sent with
// the number of the last drawing taken in, and each message received handed to the part it is for.
'use strict';
(() => {
  const {state, drawing, fields, keys, surfaces} = vx;
  const dark = matchMedia('(prefers-color-scheme: dark)');
  // The person's display preferences, which the host's views follow (motion, contrast).
  const still = matchMedia('(prefers-reduced-motion: reduce)');
  const contrast = matchMedia('(prefers-contrast: more)');
  const sendDisplay = () => send({t: 'display', reduceMotion: still.matches, increaseContrast: contrast.matches});

  function connect() {
    const query = 'token=' + encodeURIComponent(state.token) + (state.windowID ? '&window=' + encodeURIComponent(state.windowID) : '');
    state.socket = new WebSocket('ws://' + location.host + '/ws?' + query);
    state.socket.binaryType = 'arraybuffer';
    state.socket.onopen = () => {
      notice('');
      state.textsSent = 0;
      state.keysSent = 0;
      state.keysTaken = 0;
      state.heldTerminalKeys = [];
      state.untaken.clear();
      state.unsent.clear();
      send({t: 'scheme', dark: dark.matches});
      sendDisplay();
      send({t: 'scale', v: devicePixelRatio});
    };
    state.socket.onmessage = (event) => {
      if (typeof event.data === 'string') receive(JSON.parse(event.data));
      else surfaces.showFrame(event.data);
    };
    state.socket.onclose = () => {
      notice('The workbench is not reachable. Trying again…');
      setTimeout(connect, 2000);
    };
  }

  function send(message) {
    if (!state.socket || state.socket.readyState !== WebSocket.OPEN) return;
    fields.sendUnsent();
    message.d = state.drawn;
    state.socket.send(JSON.stringify(message));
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
      case 'page':
        drawing.drawPage(message);
        break;
      case 'patch':
        drawing.patch(message);
        break;
      case 'typed':
        fields.taken(message.n);
        break;
      case 'keyed':
        state.keysTaken = Math.max(state.keysTaken, message.n);
        if (state.heldTerminalKeys.length && state.keysTaken >= state.heldAfter) keys.releaseTerminalKeys();
        break;
      case 'keys':
        state.boundKeys = new Set(message.keys);
        break;
      case 'limits':
        state.fileLimit = message.file;
        break;
      case 'clipboard':
        if (navigator.clipboard) navigator.clipboard.writeText(message.text).catch(() => {});
        break;
      case 'windows':
        surfaces.showWindows(message.windows);
        break;
      case 'raise':  // a window just shown opens on its own page
        window.open('/window/' + encodeURIComponent(message.id) + '?token=' + encodeURIComponent(state.token), message.id);
        break;
      case 'gone':
        notice('This window closed.');
        break;
    }
  }

  dark.addEventListener('change', () => send({t: 'scheme', dark: dark.matches}));
  still.addEventListener('change', sendDisplay);
  contrast.addEventListener('change', sendDisplay);

  Object.assign(vx.connection, {connect, send});
})();
