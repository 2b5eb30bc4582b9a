#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace quillon::gui {

// The modal conversations of the program with the user and the desktop, in
// one place so that tests can answer them without a person at the screen.
class Dialogs {
  public:
    virtual ~Dialogs() = default;

    // A message box with an OK button.
    virtual void message(QWidget* parent, const QString& title, const QString& text) = 0;

    // A question answered by one of `buttons` (left to right): the index of
    // the chosen one, -1 when none was. Escape and closing the box press the
    // last button.
    virtual int choose(QWidget* parent, const QString& title, const QString& text,
                       const QStringList& buttons) = 0;

    // The save or open file dialog; filter as "宝贝列表文件(*.txt)|*.txt",
    // suffix without the dot. An empty name when the user cancels.
    virtual QString saveFileName(QWidget* parent, const QString& filter, const QString& suffix) = 0;
    virtual QString openFileName(QWidget* parent, const QString& filter, const QString& suffix) = 0;

    // Called on the GUI thread once it is known whether a program took what
    // was handed to the desktop; possibly before the hand-over returns.
    using Opened = std::function<void(bool opened)>;

    // Hand an address to the default browser, or a file to its associated
    // program; `done` learns whether one took it.
    virtual void openAddress(const QString& address, Opened done) = 0;
    virtual void openFile(const QString& path, Opened done) = 0;
};

// The real dialogs: QMessageBox, QFileDialog, and the desktop's xdg-open,
// whose exit status says whether a program took the address or file.
class QtDialogs : public Dialogs {
  public:
    void message(QWidget* parent, const QString& title, const QString& text) override;
    int choose(QWidget* parent, const QString& title, const QString& text,
               const QStringList& buttons) override;
    QString saveFileName(QWidget* parent, const QString& filter, const QString& suffix) override;
    QString openFileName(QWidget* parent, const QString& filter, const QString& suffix) override;
    void openAddress(const QString& address, Opened done) override;
    void openFile(const QString& path, Opened done) override;
};

} // namespace quillon::gui
