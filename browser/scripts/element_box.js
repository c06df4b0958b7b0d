// The box of the first element matching the selector on the page, in CSS pixels from the page's top left:
// [left, top, width, height]; null when none matches.
(selector) => {
  const e = document.querySelector(selector);
  if (!e) return null;
  const r = e.getBoundingClientRect();
  return [r.left + scrollX, r.top + scrollY, r.width, r.height];
}
