// The real question box: the answer is the index of the button pressed,
// whatever order the style lays the buttons out in. The desktop hand-over:
// whether a program took the address is what xdg-open's exit status says.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <optional>

#include "Dialogs.h"
#include "QtText.h"
#include "TestFiles.h"

using namespace quillon;
using gui::qtText;

namespace {

// Presses the button captioned `caption` of the next modal box, or Escape
// when `caption` is empty.
void answerQuestion(const QString& caption) {
    QTimer::singleShot(0, [caption] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            qFatal("no question box is open");
        if (caption.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == caption) {
                button->click();
                return;
            }
        }
        qFatal("the question box has no such button");
    });
}

// Puts a stand-in xdg-open first on PATH for the life of the object: it
// writes its argument to a file and exits with `status`. Without a status
// PATH holds no xdg-open at all.
class FakeLauncher {
  public:
    explicit FakeLauncher(std::optional<int> status) : m_oldPath(qgetenv("PATH")) {
        if (status) {
            const std::string script = m_folder.file("xdg-open");
            std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '"
                                  << m_folder.file("argument") << "'\nexit " << *status << "\n";
            std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        }
        qputenv("PATH", QByteArray::fromStdString(m_folder.path()) +
                            (status ? ":" + m_oldPath : QByteArray()));
    }
    ~FakeLauncher() { qputenv("PATH", m_oldPath); }

    QString argument() const {
        std::ifstream in(m_folder.file("argument"));
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return QString::fromStdString(text);
    }

  private:
    support::TempFolder m_folder;
    QByteArray m_oldPath;
};

} // namespace

class DialogsTest : public QObject {
    Q_OBJECT

  private slots:
    void chooseAnswersWithTheIndexOfThePressedButton_data() {
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<int>("expected");
        QTest::newRow("接着采集") << qtText("接着采集") << 0;
        QTest::newRow("重新开始") << qtText("重新开始") << 1;
        QTest::newRow("取消") << qtText("取消") << 2;
        QTest::newRow("Escape") << QString() << 2;
    }

    void chooseAnswersWithTheIndexOfThePressedButton() {
        QFETCH(QString, pressed);
        QFETCH(int, expected);
        gui::QtDialogs dialogs;
        answerQuestion(pressed);
        const int answer = dialogs.choose(nullptr, qtText("提示"), qtText("是否接着采集？"),
                                          {qtText("接着采集"), qtText("重新开始"), qtText("取消")});
        QCOMPARE(answer, expected);
    }

    void desktopHandOverReportsWhetherAProgramTookIt_data() {
        QTest::addColumn<int>("status"); // -1: no xdg-open at all
        QTest::addColumn<bool>("opened");
        QTest::newRow("a browser took it") << 0 << true;
        QTest::newRow("no program for it") << 3 << false;
        QTest::newRow("the program failed") << 4 << false;
        QTest::newRow("no xdg-open") << -1 << false;
    }

    void desktopHandOverReportsWhetherAProgramTookIt() {
        QFETCH(int, status);
        QFETCH(bool, opened);
        FakeLauncher launcher(status < 0 ? std::nullopt : std::optional<int>(status));
        gui::QtDialogs dialogs;
        std::vector<bool> answers;
        const auto record = [&answers](bool took) { answers.push_back(took); };

        dialogs.openAddress(QStringLiteral("http://item.example/item.htm?id=7&x=%E4"), record);
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1u, 10000);
        QCOMPARE(answers[0], opened);
        if (status >= 0)
            QCOMPARE(launcher.argument(),
                     QStringLiteral("http://item.example/item.htm?id=7&x=%E4"));

        dialogs.openFile(QStringLiteral("/tmp/temp.xlsx"), record);
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 2u, 10000);
        QCOMPARE(answers[1], opened);
        if (status >= 0)
            QCOMPARE(launcher.argument(), QStringLiteral("/tmp/temp.xlsx"));
        // Each is answered once.
        QTest::qWait(100);
        QCOMPARE(answers.size(), 2u);
    }
};

QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
