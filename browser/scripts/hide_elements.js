// Hides the elements matching each selector in their place (the layout stays as it is); a selector the page
// does not understand hides nothing.
(selectors) => {
  selectors.forEach((s) => {
    try {
      document.querySelectorAll(s).forEach((e) => e.style.setProperty('visibility', 'hidden', 'important'));
    } catch (x) {}
  });
}
