// Styled text views: the host's runs drawn in place in an element the page edits, with the caret
// and the selection the page's own. The text is the runs' text nodes, unit for unit, so offsets
// into it are the UTF-16 units the host counts; the line break the host draws at the end is no
// part of it. A text area shows a plain text view the same way, through the same calls.
'use strict';
(() => {
  const styled = (node) => !!node && !!node.matches && node.matches('.vx-styled');

  function texts(root) {
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    const found = [];
    for (let node = walker.nextNode(); node; node = walker.nextNode()) found.push(node);
    return found;
  }

  // The offset a DOM position (a node and an offset in it) has in the text, or null outside it.
  function offsetOf(root, node, offset) {
    if (!node || !root.contains(node)) return null;
    const range = document.createRange();
    range.setStart(root, 0);
    range.setEnd(node, offset);
    return range.toString().length;
  }

  // The DOM position of an offset into the text: in the text node holding it, the end of the text
  // after a final line feed being the place before the closing line break, so the caret shows on
  // the last, empty line.
  function positionOf(root, offset) {
    const all = texts(root);
    let count = 0;
    for (const text of all) {
      if (offset < count + text.data.length) return [text, offset - count];
      count += text.data.length;
    }
    const last = all[all.length - 1];
    const end = root.querySelector(':scope > br.vx-text-end');
    if ((!last || last.data.endsWith('\n')) && end) return [root, [...root.childNodes].indexOf(end)];
    return last ? [last, last.data.length] : [root, 0];
  }

  // The selection as [start, end], or null when the page's selection is elsewhere.
  function selection(editable) {
    if (!styled(editable)) return [editable.selectionStart, editable.selectionEnd];
    const chosen = getSelection();
    if (!chosen || !chosen.rangeCount) return null;
    const range = chosen.getRangeAt(0);
    const start = offsetOf(editable, range.startContainer, range.startOffset);
    const end = offsetOf(editable, range.endContainer, range.endOffset);
    return start === null || end === null ? null : [start, end];
  }

  function select(editable, start, end) {
    if (!styled(editable)) {
      editable.setSelectionRange(start, end);
      return;
    }
    const [startNode, startOffset] = positionOf(editable, start);
    const [endNode, endOffset] = positionOf(editable, end);
    getSelection().setBaseAndExtent(startNode, startOffset, endNode, endOffset);
  }

  // A new drawing of a styled view taken in place: its runs replace the shown ones (unless an input
  // method is composing there), its attributes the shown ones.
  function redraw(shown, fresh) {
    for (const name of shown.getAttributeNames()) if (!fresh.hasAttribute(name)) shown.removeAttribute(name);
    for (const name of fresh.getAttributeNames()) {
      if (shown.getAttribute(name) !== fresh.getAttribute(name)) shown.setAttribute(name, fresh.getAttribute(name));
    }
    if (shown.composing || shown.innerHTML === fresh.innerHTML) return;
    shown.replaceChildren(...fresh.childNodes);
  }

  Object.assign(vx.styledText, {styled, selection, select, redraw});
})();
