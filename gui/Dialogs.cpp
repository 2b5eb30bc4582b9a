#include "Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QUrl>

namespace quillon::gui {
namespace {

// "逗号分隔符文件(*.csv)|*.csv" in Qt's spelling: "逗号分隔符文件(*.csv)".
QString qtFilter(const QString& filter) {
    const qsizetype bar = filter.indexOf(QLatin1Char('|'));
    return bar < 0 ? filter : filter.left(bar);
}

QString runFileDialog(QWidget* parent, const QString& filter, const QString& suffix,
                      QFileDialog::AcceptMode mode) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                       : QFileDialog::ExistingFile);
    dialog.setNameFilter(qtFilter(filter));
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// xdg-open tells only by its exit status whether a program took the target,
// and in some desktops it lasts as long as that program: its end is awaited
// through signals, never waited for. No parent: ending the window must not
// kill a browser it started.
void launchDesktop(const QString& target, const Dialogs::Opened& done) {
    auto* launcher = new QProcess;
    launcher->setProgram(QStringLiteral("xdg-open"));
    launcher->setArguments({target});
    launcher->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(launcher, &QProcess::finished, launcher,
                     [launcher, done](int code, QProcess::ExitStatus status) {
                         done(status == QProcess::NormalExit && code == 0);
                         launcher->deleteLater();
                     });
    QObject::connect(launcher, &QProcess::errorOccurred, launcher,
                     [launcher, done](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         done(false);
                         launcher->deleteLater();
                     });
    launcher->start();
}

} // namespace

void QtDialogs::message(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    box.exec();
}

int QtDialogs::choose(QWidget* parent, const QString& title, const QString& text,
                      const QStringList& buttons) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    QList<QAbstractButton*> added;
    for (const QString& caption : buttons)
        added.append(box.addButton(caption, QMessageBox::AcceptRole));
    if (!added.isEmpty()) {
        box.setDefaultButton(qobject_cast<QPushButton*>(added.constFirst()));
        box.setEscapeButton(added.constLast());
    }
    box.exec();
    return static_cast<int>(added.indexOf(box.clickedButton()));
}

QString QtDialogs::saveFileName(QWidget* parent, const QString& filter, const QString& suffix) {
    return runFileDialog(parent, filter, suffix, QFileDialog::AcceptSave);
}

QString QtDialogs::openFileName(QWidget* parent, const QString& filter, const QString& suffix) {
    return runFileDialog(parent, filter, suffix, QFileDialog::AcceptOpen);
}

void QtDialogs::openAddress(const QString& address, Opened done) {
    const QUrl url = QUrl::fromUserInput(address);
    if (!url.isValid()) {
        done(false);
        return;
    }
    launchDesktop(url.toString(QUrl::FullyEncoded), done);
}

void QtDialogs::openFile(const QString& path, Opened done) {
    // The path as it is: a file address would have to spell its characters
    // in percent codes that xdg-open's fallbacks do not all read back.
    launchDesktop(path, done);
}

} // namespace quillon::gui
