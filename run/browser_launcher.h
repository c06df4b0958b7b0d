// How a front end gets the browser its runs share: Chromium, or a stand-in that tests hand over.
#pragma once

#include <QStringList>
#include <functional>
#include <memory>

class TDevToolsClient;

// Starts a browser with the switches a run asks for (a proxy) and returns the protocol client over it.
using TBrowserLauncher = std::function<std::shared_ptr<TDevToolsClient>(const QStringList& switches)>;

// Chromium, as LaunchChromium starts it.
TBrowserLauncher ChromiumLauncher();
