// Whether the document has something to draw: an HTML document from its body on, another (a picture of SVG,
// XML) from its root.
() => document.body !== null ||
  (document.documentElement !== null && !(document.documentElement instanceof HTMLHtmlElement))
