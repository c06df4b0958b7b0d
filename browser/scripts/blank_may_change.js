// Whether a page that shows one colour may still draw: it is loading, or has a script, a frame or an
// animation.
() => document.readyState !== 'complete' || document.scripts.length > 0 || window.frames.length > 0 ||
  (document.getAnimations ? document.getAnimations().length > 0 : false)
