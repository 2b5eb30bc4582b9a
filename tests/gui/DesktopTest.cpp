// At home on a Linux desktop: Chinese captions drawn with real glyphs, Qt's
// own dialogs in Chinese, and a save path with characters GBK has and one it
// lacks used exactly as chosen.

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGlyphRun>
#include <QLabel>
#include <QPushButton>
#include <QRawFont>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <filesystem>

#include "DesktopLocale.h"
#include "SandboxWindow.h"
#include "model/ItemList.h"

using namespace quillon;
using gui::qtText;
using gui::testing::SandboxWindow;

namespace {

// Every character of `text` as `font` draws it comes from a font that has
// it: no glyph 0 (the box) anywhere. Empty when so, else what is missing.
QString missingGlyphs(const QFont& font, const QString& text) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QString missing;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        for (const quint32 glyph : run.glyphIndexes()) {
            if (glyph == 0)
                missing += QStringLiteral("[glyph 0 in ") + raw.familyName() + QStringLiteral("]");
        }
    }
    for (const QChar c : text) {
        bool covered = false;
        for (const QGlyphRun& run : layout.glyphRuns())
            covered = covered || run.rawFont().supportsCharacter(c);
        if (!covered)
            missing += c;
    }
    return missing;
}

} // namespace

class DesktopTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { gui::setUpDesktopLocale(*qApp); }

    // After setup a fresh machine has a font with Chinese; the window's
    // captions are drawn from it, not as boxes.
    void captionsHaveTheirGlyphs() {
        QVERIFY2(!QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty(),
                 "no font with Chinese: scripts/setup.sh installs fonts-noto-cjk");
        SandboxWindow sandbox;
        QVERIFY(!sandbox.startUp().has_value());
        for (const char* name : {"startButton", "addButton"}) {
            QPushButton* button = sandbox.button(name);
            QVERIFY(button->text().size() > 0);
            QCOMPARE(missingGlyphs(button->font(), button->text()), QString());
        }
        for (const char* caption : {"保存路径：", "宝贝采集设置", "生成淘宝助理5.X数据"})
            QCOMPARE(missingGlyphs(QApplication::font(), qtText(caption)), QString());
    }

    // A default font without Chinese gets one with it, and keeps its own
    // family first for the Latin letters.
    void aDefaultFontWithoutChineseGetsOne() {
        const QFont before = QApplication::font();
        QFont latin(QStringLiteral("DejaVu Sans"));
        QApplication::setFont(latin);
        const QString chosen = gui::chooseChineseFont();
        const QFont after = QApplication::font();
        QApplication::setFont(before);
        if (QFontDatabase::writingSystems(QFontInfo(latin).family())
                .contains(QFontDatabase::SimplifiedChinese))
            QSKIP("the fallback family itself has Chinese here");
        QVERIFY(!chosen.isEmpty());
        QVERIFY(QFontDatabase::writingSystems(chosen).contains(QFontDatabase::SimplifiedChinese));
        QCOMPARE(after.families().value(1), chosen);
        QCOMPARE(missingGlyphs(after, qtText("开始采集 Quillon")), QString());
    }

    // Qt's own file dialog speaks Chinese: its buttons and its labels.
    void fileDialogShowsChineseButtons() {
        QFileDialog dialog(nullptr, QString(), QDir::tempPath());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(buttons != nullptr);
        const QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
        QVERIFY(cancel != nullptr);
        QCOMPARE(cancel->text(), qtText("取消"));
        QStringList labels;
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            labels += label->text();
        QVERIFY2(labels.join(QLatin1Char('|')).contains(qtText("文件名")),
                 qPrintable(labels.join(QLatin1Char('|'))));
        QVERIFY2(!labels.join(QLatin1Char('|')).contains(QStringLiteral("File name")),
                 qPrintable(labels.join(QLatin1Char('|'))));
        dialog.reject();
    }

    // A save path chosen in the dialog with Chinese characters and one that
    // GBK cannot hold: the data file and its pictures land exactly there.
    void aChosenSavePathIsUsedAsChosen() {
        SandboxWindow sandbox;
        QVERIFY(!sandbox.startUp().has_value());
        sandbox.fillList(3);
        const QString folder = QString::fromStdString(sandbox.folder.path()) +
                               qtText("/淘宝 数据/") + QString(QChar(0xD55C)); // 한: no GBK
        QVERIFY(QDir().mkpath(folder));
        sandbox.dialogs.fileNames = {folder + qtText("/宝贝")};
        QTest::mouseClick(sandbox.find<QPushButton>("browseButton"), Qt::LeftButton);
        QCOMPARE(sandbox.page()->savePathBox()->text(), folder + qtText("/宝贝.csv"));

        QSignalSpy summaries(sandbox.window.get(), &gui::MainWindow::summaryOpened);
        sandbox.click("startButton");
        QVERIFY(summaries.wait(60000));
        QTRY_VERIFY_WITH_TIMEOUT(!sandbox.window->run().isRunning(), 60000);
        QCOMPARE(sandbox.window->run().counters().successCount, 3);

        const std::filesystem::path onDisk(folder.toStdString());
        QVERIFY(std::filesystem::is_regular_file(onDisk / "宝贝.csv"));
        QVERIFY(std::filesystem::is_directory(onDisk / "宝贝"));
        int pictures = 0;
        for (const auto& entry : std::filesystem::directory_iterator(onDisk / "宝贝"))
            pictures += entry.path().extension() == ".tbi" ? 1 : 0;
        QCOMPARE(pictures, 6); // one main and one property picture per item
        // Nothing went to a GBK-named or "?"-named twin of the folder.
        int entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(onDisk.parent_path()))
            entries += entry.is_directory() ? 1 : 0;
        QCOMPARE(entries, 1);
        QVERIFY(sandbox.dialogs.messages.empty());
    }
};

QTEST_MAIN(DesktopTest)
#include "DesktopTest.moc"
