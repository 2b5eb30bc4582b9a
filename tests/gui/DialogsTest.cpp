// The real question box: the answer is the index of the button pressed,
// whatever order the style lays the buttons out in.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "Dialogs.h"
#include "QtText.h"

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
};

QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
