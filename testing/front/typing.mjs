// Typing into a field of the page as a person does, at the paces people type: the text every typing
// test uses, and a field emptied with its own keys, typed into at each pace and read back.

import assert from 'node:assert/strict';

// 40 characters: slashes, stars, spaces and letters outside ASCII.
export const typed = '/srv/a*b c/Ünïcödé *x* ß/∑ 12/34*56 y/z!';

// No pause, 30 ms and 150 ms between keys.
export const paces = [0, 30, 150];

// Whether the element that has the keyboard holds `text`.
export function focusedHolds(page, text) {
  return page.waitForFunction((want) => document.activeElement && document.activeElement.value === want, text);
}

// For each pace: `field` given the keyboard (by `enter` when given, else its focus), emptied with
// Control+A and Backspace, `typed` typed in, and read back from the field that has the keyboard;
// `after(text, delay)` then checks what the host made of it.
export async function typeAtEachPace(page, name, field, { enter, after } = {}) {
  for (const delay of paces) {
    if (enter) await enter(delay);
    else await field.focus();
    await page.keyboard.press('Control+A');
    await page.keyboard.press('Backspace');
    await page.keyboard.type(typed, { delay });
    const arrived = await focusedHolds(page, typed).then(() => true, () => false);
    if (!arrived) assert.equal(await field.inputValue(), typed, name + ' at ' + delay + ' ms a key');
    if (after) await after(typed, delay);
  }
}

// Counts from now on the changes of the page around the element that has the keyboard (not of that
// element itself): `changesSeen` tells how many there were.
export function watchChanges(page) {
  return page.evaluate(() => {
    if (window.vxChangesWatch) window.vxChangesWatch.disconnect();
    window.vxChanges = 0;
    window.vxChangesWatch = new MutationObserver((records) => {
      window.vxChanges += records.filter((each) => !each.target.contains(document.activeElement)).length;
    });
    window.vxChangesWatch.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  });
}

export function changesSeen(page) {
  return page.evaluate(() => window.vxChanges);
}
