#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

#include "Dialogs.h"

namespace quillon::gui::testing {

// Dialogs that answer from a script and remember what they were asked: no
// window ever waits for a person.
class ScriptedDialogs : public Dialogs {
  public:
    struct Message {
        QString title;
        QString text;
    };
    struct Question {
        QString title;
        QString text;
        QStringList buttons;
    };

    void message(QWidget*, const QString& title, const QString& text) override {
        messages.push_back({title, text});
    }
    int choose(QWidget*, const QString& title, const QString& text,
               const QStringList& buttons) override {
        questions.push_back({title, text, buttons});
        if (choices.empty())
            return -1;
        const int choice = choices.front();
        choices.pop_front();
        return choice;
    }
    QString saveFileName(QWidget*, const QString& filter, const QString& suffix) override {
        filters.push_back(filter + QStringLiteral(" .") + suffix);
        return nextFileName();
    }
    QString openFileName(QWidget*, const QString& filter, const QString& suffix) override {
        filters.push_back(filter + QStringLiteral(" .") + suffix);
        return nextFileName();
    }
    void openAddress(const QString& address, Opened done) override {
        openedAddresses.push_back(address);
        done(desktopAnswers);
    }
    void openFile(const QString& path, Opened done) override {
        openedFiles.push_back(path);
        done(desktopAnswers);
    }

    // The names the next file dialogs return, in order; an empty name (or
    // none left) is a cancel.
    std::deque<QString> fileNames;
    bool desktopAnswers = true;
    // The button indexes the next questions are answered with, in order; with
    // none left a question is closed (-1).
    std::deque<int> choices;

    std::vector<Message> messages;
    std::vector<Question> questions;
    QStringList filters; // "filter .suffix" of every file dialog opened
    QStringList openedAddresses;
    QStringList openedFiles;

  private:
    QString nextFileName() {
        if (fileNames.empty())
            return {};
        QString name = fileNames.front();
        fileNames.pop_front();
        return name;
    }
};

} // namespace quillon::gui::testing
