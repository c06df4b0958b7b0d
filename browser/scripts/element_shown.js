// Whether an element matching the selector is there and drawn: with a size, neither hidden nor transparent;
// 'invalid' for a selector the page does not understand.
(selector) => {
  let e;
  try { e = document.querySelector(selector); } catch (x) { return 'invalid'; }
  if (!e) return false;
  const r = e.getBoundingClientRect(), st = getComputedStyle(e);
  return r.width > 0 && r.height > 0 && st.visibility !== 'hidden' && st.display !== 'none' &&
    Number(st.opacity) > 0;
}
