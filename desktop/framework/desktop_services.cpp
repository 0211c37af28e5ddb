/*
 * Runs modal dialogs and file choosers behind virtual methods, so that another object can stand in
 * for them. DesktopUi returns the object given to SetDesktopServices or, without one, a built-in
 * instance made on first use. Chosen paths leave as bytes in the file system's encoding, and an
 * empty path counts as cancelled.
 */
#include "desktop/framework/desktop_services.h"

#include <QDialog>
#include <QFile>
#include <QFileDialog>

#include "desktop/framework/file_filter.h"

int DesktopServices::ExecModal(QDialog& dialog) {
    return dialog.exec();
}

namespace {
std::optional<std::string> Chosen(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    return QFile::encodeName(path).toStdString(); // names are bytes
}
} // namespace

std::unique_ptr<QFileDialog> MakeOpenFileDialog(QWidget* parent, std::string_view filter) {
    auto dialog = std::make_unique<QFileDialog>(parent, QString(), QString(),
                                                QString::fromStdString(QtFileFilter(filter)));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::AnyFile);
    return dialog;
}

std::optional<std::string> DesktopServices::GetOpenFileName(QWidget* parent,
                                                            std::string_view filter) {
    const std::unique_ptr<QFileDialog> dialog = MakeOpenFileDialog(parent, filter);
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    // value(0) gives an empty string for an empty list, which Chosen turns into no result.
    return Chosen(dialog->selectedFiles().value(0));
}

std::optional<std::string> DesktopServices::GetSaveFileName(QWidget* parent,
                                                            std::string_view filter) {
    return Chosen(QFileDialog::getSaveFileName(parent, QString(), QString(),
                                               QString::fromStdString(QtFileFilter(filter))));
}

namespace {
// Not owned: whoever installs an object must keep it alive until another one or null replaces it.
DesktopServices* installed = nullptr;
} // namespace

DesktopServices& DesktopUi() {
    static DesktopServices real;
    return installed ? *installed : real;
}

void SetDesktopServices(DesktopServices* services) {
    installed = services;
}
