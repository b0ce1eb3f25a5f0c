// The web front's page script: draws the window the host sends, applies its patches, and sends
// back what the person does. Element ids: "v<surface>-<identity>" for an element, "c..." for the
// node holding its children, "s<surface>" for a surface (a view the host draws on its own).
// Its parts are the front-*.js scripts, each owning one concern and run in the order that
// Host/CMakeLists.txt lists them; they reach each other through the namespace of front-state.js.
// This one runs last and starts the page.
'use strict';
vx.drawing.watchDisplay();
vx.connection.connect();
