// The script injected into every page of a web surface.

#include "PageScript.h"

namespace vexo::web {

// The scroll listener restarts a 150 ms timer on every event, so the position is posted once
// scrolling has paused: events at 0, 100 and 200 ms give one post at 350 ms. The listener is
// passive, so scrolling need not wait for it.
std::string scrollScript() {
    return "(() => { let t; addEventListener('scroll', () => { clearTimeout(t); t = setTimeout(() =>\n"
           "  webkit.messageHandlers.vexoScroll.postMessage(scrollY), 150) }, { passive: true }) })();";
}

// Clicks are caught at the window as they bubble, after the page's own handlers, so one the page
// has cancelled is left alone. On /a, a plain click on a link to /a#b stays with the engine, but
// with Ctrl held it is handed over as a new window.
std::string pageScript() {
    // The literal is cut in two so that scrollScript() runs inside atEnd, after window.webkit has
    // been put in place. Titles also wait for atEnd, and lastTitle drops repeats because the
    // observer fires on any change to the document.
    return R"JS((() => {
  if (window !== window.top) return;
  // The bindings may be installed after this script starts: each is looked up when it is called.
  const call = (name, payload) => { if (typeof window[name] === 'function') window[name](payload); };
  window.webkit = { messageHandlers: { vexoScroll: { postMessage: (v) => call('vexoScroll', JSON.stringify(v === undefined ? null : v)) } } };
  const decide = (url, newWindow) => call('vexoLink', JSON.stringify({ url: String(url), newWindow: !!newWindow }));
  addEventListener('click', (e) => {
    if (e.defaultPrevented || e.button !== 0) return;
    const a = e.target && e.target.closest ? e.target.closest('a[href]') : null;
    if (!a) return;
    let url;
    try { url = new URL(a.href, document.baseURI); } catch (_) { return; }
    if (url.protocol === 'javascript:') return;
    const target = (a.getAttribute('target') || '').toLowerCase();
    const newWindow = (target !== '' && target !== '_self' && target !== '_top' && target !== '_parent') || e.ctrlKey || e.metaKey || e.shiftKey;
    const here = location.href.split('#')[0];
    if (!newWindow && url.hash && url.href.split('#')[0] === here) return;
    e.preventDefault();
    decide(url.href, newWindow);
  });
  window.open = function (url) {
    if (url === undefined || url === null || url === '') return null;
    try { decide(new URL(String(url), document.baseURI).href, true); } catch (_) {}
    return null;
  };
  let lastTitle = null;
  const reportTitle = () => { if (document.title !== lastTitle) { lastTitle = document.title; call('vexoTitle', lastTitle); } };
  // A page brought back from the back-forward cache runs no script again: it names itself anew,
  // as the tab may carry the title of the page it came back from.
  addEventListener('pageshow', (e) => { if (e.persisted) { lastTitle = null; reportTitle(); } });
  const atEnd = () => {
    reportTitle();
    new MutationObserver(reportTitle).observe(document, { subtree: true, childList: true, characterData: true });
)JS" + scrollScript() + R"JS(
  };
  if (document.readyState === 'loading') addEventListener('DOMContentLoaded', atEnd, { once: true }); else atEnd();
})();)JS";
}

}  // namespace vexo::web
