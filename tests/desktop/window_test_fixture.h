#pragma once
// A desktop started for one test of the windows: a temporary directory as the
// current one, modal windows answered by the test, the program's windows as at a
// start without arguments. Everything goes again when the test ends, and the
// window table must then be empty.

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/vantrel_app.h"
#include "desktop/main_frame/desktop_app.h"
#include "desktop_test_support.h"

struct WindowTestDesktop {
    void Start() {
        dir = std::make_unique<QTemporaryDir>();
        QDir::setCurrent(dir->path());
        modal = std::make_unique<ScriptedDesktop>();
        desktop = std::make_unique<CDesktopApp>(theApp(),
                                                dir->filePath("config/tovix.ini").toStdString());
        QVERIFY(desktop->InitInstance({}));
    }
    void Stop() {
        desktop.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        modal.reset();
        for (CChildFrame* frame : theApp().m_frames)
            QVERIFY(!frame);
        for (BoundView* view : theApp().m_views)
            QVERIFY(!view);
    }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ScriptedDesktop> modal;
    std::unique_ptr<CDesktopApp> desktop;
};
