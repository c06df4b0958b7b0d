// How a front end gets the browser its runs share.
#include "browser_launcher.h"

#include "chromium_process.h"

TBrowserLauncher ChromiumLauncher() {
    return [](const QStringList& switches) { return LaunchChromium(switches); };
}
