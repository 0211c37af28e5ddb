#pragma once
// What the desktop tests share: a desktop-services stand-in that answers every
// modal window with a handler of the test's (never a real modal loop), and a
// desktop of the test's own in a temporary directory.

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <csignal>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "app/vantrel_app.h"
#include "desktop/framework/desktop_services.h"
#include "desktop/framework/event_pace.h"
#include "desktop/main_frame/desktop_app.h"
#include "desktop/main_frame/main_frame.h"
#include "platform/file_size_limit.h"

class ScriptedDesktop : public DesktopServices {
public:
    using Handler = std::function<int(QDialog&)>;

    ScriptedDesktop() { SetDesktopServices(this); }
    ~ScriptedDesktop() override { SetDesktopServices(nullptr); }
    ScriptedDesktop(const ScriptedDesktop&) = delete;
    ScriptedDesktop& operator=(const ScriptedDesktop&) = delete;

    // Each modal window takes the next handler; without one it is rejected (a
    // message box is answered with its escape button).
    int ExecModal(QDialog& dialog) override {
        ++modalCount;
        titles.push_back(dialog.windowTitle().toStdString());
        if (auto* box = qobject_cast<QMessageBox*>(&dialog))
            boxes.push_back(box->text().toStdString());
        if (handlers.empty()) {
            dialog.reject();
            return QDialog::Rejected;
        }
        Handler handler = std::move(handlers.front());
        handlers.pop_front();
        return handler(dialog);
    }
    std::optional<std::string> GetOpenFileName(QWidget*, std::string_view filter) override {
        filters.emplace_back(filter);
        return Next();
    }
    std::optional<std::string> GetSaveFileName(QWidget*, std::string_view filter) override {
        filters.emplace_back(filter);
        return Next();
    }

    std::deque<Handler> handlers;
    std::deque<std::optional<std::string>> fileAnswers; // nothing left: cancelled
    std::vector<std::string> titles;                    // every modal window's title, in order
    std::vector<std::string> boxes;                     // every message box's text
    std::vector<std::string> filters;                   // every file dialog's filter
    int modalCount = 0;

private:
    std::optional<std::string> Next() {
        if (fileAnswers.empty())
            return std::nullopt;
        std::optional<std::string> answer = fileAnswers.front();
        fileAnswers.pop_front();
        return answer;
    }
};

// Presses a message box's button.
inline int Press(QDialog& dialog, QMessageBox::StandardButton button) {
    auto& box = static_cast<QMessageBox&>(dialog);
    box.button(button)->click();
    return box.result();
}

// While it lives, a job pumps events and shows its caption at every step, so that
// a test can act at a given frame or sector of a job (the paces' own tests keep
// the real interval).
class StepByStepJobs {
public:
    StepByStepJobs() : m_interval(JobEventInterval()) { SetJobEventInterval({}); }
    ~StepByStepJobs() { SetJobEventInterval(m_interval); }
    StepByStepJobs(const StepByStepJobs&) = delete;
    StepByStepJobs& operator=(const StepByStepJobs&) = delete;

private:
    EventPace::Clock::duration m_interval;
};

// The desktop on theApp(), started as the program starts it, in a temporary
// directory that is also the working directory (relative document names land
// there; the recent-file list is its config/tovix.ini). Give the template rows
// their views through Desktop().Template(row) before Start().
class TestDesktop {
public:
    TestDesktop() : m_desktop(Make()) { QDir::setCurrent(m_dir.path()); }
    ~TestDesktop() {
        m_desktop.reset();
        Settle();
    }
    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    bool Start(std::span<const std::string> documents = {}) {
        return m_desktop->InitInstance(documents);
    }
    // A new desktop in the same directory, as at the next start of the program.
    void Restart() {
        m_desktop.reset();
        Settle();
        m_desktop = Make();
    }

    CDesktopApp& Desktop() { return *m_desktop; }
    CMainFrame& Main() { return *m_desktop->MainFrame(); }
    ScriptedDesktop& Modal() { return m_modal; }
    QTemporaryDir& Dir() { return m_dir; }
    std::string IniFile() const { return m_dir.filePath("config/tovix.ini").toStdString(); }

    // Carries out the deletions that closed windows have asked for.
    static void Settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

private:
    std::unique_ptr<CDesktopApp> Make() {
        return std::make_unique<CDesktopApp>(theApp(), IniFile());
    }

    StepByStepJobs m_steps;
    QTemporaryDir m_dir;
    ScriptedDesktop m_modal;
    std::unique_ptr<CDesktopApp> m_desktop;
};
