// The page's one namespace and the state its parts share. Each part fills its own object here (its
// file says what it owns) and reaches the others through theirs, once all have loaded.
'use strict';
const vx = {
  connection: {},
  drawing: {},
  fields: {},
  keys: {},
  menus: {},
  motion: {},
  pointer: {},
  styledText: {},
  surfaces: {},
  state: {
    token: new URLSearchParams(location.search).get('token') || '',
    windowID: location.pathname.startsWith('/window/') ? decodeURIComponent(location.pathname.slice(8)) : '',
    socket: null,
    // The number of the last drawing taken in: the host tells a message about something it has since
    // taken away (the page had not drawn that yet) from one the page got wrong.
    drawn: 0,
    boundKeys: new Set(),
    fileLimit: Infinity,    // the largest file the host takes in one message
    lastSurface: null,      // the surface last clicked: where keys go
    pressing: null,         // the button held down
    // The text view left for a button pressed with the pointer, still the host's first responder: the
    // next key typed where nothing has the keyboard goes back into it.
    pressedAway: null,
    // The person's typing in fields, numbered on each connection: a field whose last text the host
    // has not yet said it took keeps its own text over any drawing, which is older than that typing.
    // A field has one text on its way at a time: typing faster than the host takes it waits, and its
    // latest text goes when the host took the one before, or ahead of any other message, so a busy
    // host is never a queue of keystrokes behind the person (an Escape, a Return).
    textsSent: 0,
    untaken: new Map(),     // field -> the number of the last text sent for it
    unsent: new Map(),      // field -> its element, typed into since its last text went
    // Characters typed where no field has the keyboard go to the host, which types them into the
    // field it focused (a click that makes a field may not be drawn yet): numbered on each
    // connection and answered once taken. Until the host has taken them all, the field the page
    // focuses meanwhile sends its characters after them rather than typing ahead of them.
    keysSent: 0,
    keysTaken: 0,
    heldTerminalKeys: [],   // keys typed into a terminal while a command's key was on its way
    heldAfter: 0,           // the number of the command's key they wait for
    focusedTerminal: null,  // the surface of the terminal last drawn as the first responder
    cellsSent: new Map(),   // surface -> "rows x cols" last sent
  },
};
