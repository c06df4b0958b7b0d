(() => { let heard = false, init = null, tries = 0, gate = null, begun = false, wake = null;
// The waits: for the load event, between looks at a page that changes, for the library's first answer (its
// init is sent again that often). The messages kept for the host: at most so many, each at most so long.
const LOAD_WAIT_MS = 3000, FIRST_LOOK_MS = 250, LAST_LOOK_MS = 4000;
const INIT_RETRY_MS = 250, INIT_TRIES = 20, QUEUE_MAX = 100, MESSAGE_MAX = 16384;
const queue = [];
const post = (text) => { if (queue.length >= QUEUE_MAX || text.length > MESSAGE_MAX) return;
  queue.push(text);
  if (wake) wake(true); };
// The host's question: the messages since its last one, once there is at least one, or none after waitMs
// (the host asks again). A question asked anew answers the one before it with none.
globalThis.__BILDORO_NEXT__ = (waitMs) => { if (wake) wake(false);
  if (queue.length) return Promise.resolve(queue.splice(0));
  return new Promise((r) => {
    const answer = (any) => { clearTimeout(timer); wake = null; r(any ? queue.splice(0) : []); };
    const timer = setTimeout(() => answer(false), waitMs); wake = answer; }); };
const requestIdleCallback = (f) => setTimeout(f, 0);
const gateSelector = () => { if (gate !== null) return gate;
  const f = document.createDocumentFragment();
  const valid = (u) => { try { f.querySelector(u); f.querySelector(u + ',x'); return true; }
    catch (e) { return false; } };
  gate = gateUnits.join(',');
  if (!valid(gate)) gate = gateUnits.filter(valid).join(',');
  return gate; };
const candidate = () => { if (window !== top) return true;
  try { return !gateSelector() || !!document.querySelector(gateSelector()); } catch (e) { return true; } };
const begin = () => { if (begun) return; begun = true;
  globalThis.autoconsentSendMessage = toHost;
  library(); };
globalThis.__BILDORO_OPEN__ = begin;
const whenLoaded = (f) => { if (document.readyState === 'complete') return f();
  let done = false; const go = () => { if (!done) { done = true; f(); } };
  addEventListener('load', go, { once: true }); setTimeout(go, LOAD_WAIT_MS); };
whenLoaded(() => { if (candidate()) return begin();
  post(JSON.stringify({ type: 'closed', url: location.href }));
  let changed = false, wait = FIRST_LOOK_MS;
  const watch = new MutationObserver(() => { changed = true; });
  watch.observe(document, { childList: true, subtree: true, attributes: true });
  const look = () => { if (begun) return watch.disconnect();
    if (changed) { changed = false; if (candidate()) { watch.disconnect(); return begin(); } }
    if (wait > LAST_LOOK_MS) return watch.disconnect();
    setTimeout(look, wait); wait *= 2; };
  setTimeout(look, wait); wait *= 2; });
const toHost = (m) => { const text = JSON.stringify(m);
  if (m && m.type === 'init') { init = text; setTimeout(again, INIT_RETRY_MS); }
  post(text);
  return Promise.resolve(); };
function library() {
/*__BILDORO_LIBRARY__*/
const receive = globalThis.autoconsentReceiveMessage;
globalThis.autoconsentReceiveMessage = (m) => { heard = true; return receive(m); }; }
const gateUnits = __BILDORO_GATE_UNITS__;
function again() { if (heard || !init || ++tries > INIT_TRIES) return; post(init); setTimeout(again, INIT_RETRY_MS); }
})();
