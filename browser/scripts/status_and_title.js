// The top document's HTTP status (0 when none came) and the start of its title, as the page knows them.
() => [(performance.getEntriesByType('navigation')[0] || {}).responseStatus || 0,
  String(document.title).slice(0, 1000)]
