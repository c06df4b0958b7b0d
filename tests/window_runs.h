// The window's run as a test drives it: started (a click, a key, a menu item) and waited for to its end.
#pragma once

#include "Unit1.h"

#include <QEventLoop>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

// Runs `start` and, when it began a run, returns once the run has ended (RunFinished), or after `boundMs`.
inline void RunToEnd(TForm1& form, const std::function<void()>& start, int boundMs = 600000) {
    QEventLoop loop;
    QObject::connect(&form, &TForm1::RunFinished, &loop, &QEventLoop::quit);
    start();
    if (!form.IsRunning()) return;
    QTimer::singleShot(boundMs, &loop, &QEventLoop::quit);
    loop.exec();
}

// "Verarbeitung starten", clicked, to the end of its run.
inline void ClickStartAndWait(TForm1& form) {
    RunToEnd(form, [&form] { QTest::mouseClick(form.sBitBtn3, Qt::LeftButton); });
}
