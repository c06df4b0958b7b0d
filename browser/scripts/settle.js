// Answers once the fonts the page asked for are ready; after requests were under way (afterWork), also once
// the page has drawn one frame with what they brought (their scripts run before it).
(afterWork) => afterWork
  ? document.fonts.ready.then(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))))
  : (document.fonts.status === 'loaded' ? 0 : document.fonts.ready.then(() => 0))
