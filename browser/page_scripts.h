// The scripts the browser host puts into pages: each a function in a file of its own, built in as a resource
// (:/page/scripts/<name>.js), and called as an expression with its arguments.
#pragma once

#include <QJsonArray>
#include <QString>

enum class TPageScript {
    StatusAndTitle,   // [HTTP status, title] of the top document
    ElementShown,     // (selector): an element matching it is drawn; 'invalid' for a selector not understood
    HideElements,     // (selectors): hides what matches them in place
    ElementBox,       // (selector): [left, top, width, height] of the first match on the page, or null
    BlankMayChange,   // a page that shows one colour may still draw
    SomethingToDraw,  // the document has something to draw
    Settle,           // (afterWork): a promise kept once the fonts are ready (and, after work, a frame drawn)
};

// The script's resource name, ":/page/scripts/status_and_title.js" and so on.
QString PageScriptResource(TPageScript script);
// The expression that calls the script with `args` (JSON values, as JavaScript reads them).
QString PageScriptCall(TPageScript script, const QJsonArray& args = {});
// The resource name of the script that `expression` calls (as PageScriptCall made it); empty when it calls
// none of them. For an in-memory browser that answers each script as a page would.
QString PageScriptName(const QString& expression);
