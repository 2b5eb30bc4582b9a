// The item list commands, the count label, the context menu and the save
// path of the collect page.

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <random>
#include <thread>

#include "CollectPage.h"
#include "ItemListView.h"
#include "QtText.h"
#include "ScriptedDialogs.h"
#include "TestFiles.h"
#include "UiHandOver.h"
#include "model/ItemList.h"
#include "model/Settings.h"
#include "model/SettingsFile.h"
#include "text/TextCodec.h"

using namespace quillon;
using gui::qtText;
using gui::testing::ScriptedDialogs;
using model::ItemEntry;

namespace {

// A collect page of its own, shown so that clicks land.
struct Page {
    // Exercises the collect page on its own, without a main window: each test builds a Page, fills
    // the item list or clicks named buttons, then checks the view, the count label, the settings
    // and what the scripted dialogs recorded. ScriptedDialogs hands out queued file names and
    // records messages, filters and opened addresses or files, so no real dialog or program
    // appears. The page is declared after the list, settings, dialogs and hand-over it takes by
    // reference, so they exist before it is built, and the destructor shuts the hand-over down
    // before any member is destroyed.
    model::ItemList list;
    model::Settings settings;
    ScriptedDialogs dialogs;
    gui::UiHandOver handOver;
    // The mode callback always answers Single, so these tests never depend on a toolbar.
    gui::CollectPage page{list, settings, dialogs, handOver,
                          [] { return acquisition::CollectMode::Single; }};
    // Every file a test writes or names lives in this temporary folder.
    support::TempFolder folder;

    // Shown so QTest mouse clicks reach the buttons.
    Page() { page.show(); }
    // The destructor body runs before members are destroyed, so the hand-over stops while the list
    // and page still exist.
    ~Page() { handOver.shutDown(); }

    QPushButton* button(const char* name) {
        // Stops the run with the button's name instead of crashing on a null pointer later.
        auto* found = page.findChild<QPushButton*>(QString::fromLatin1(name));
        if (found == nullptr)
            qFatal("no button %s", name);
        return found;
    }
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    QString count() { return page.findChild<QLabel*>(QStringLiteral("countLabel"))->text(); }
    gui::ItemListView* view() { return page.listView(); }
    void select(int row) { view()->topLevelItem(row)->setSelected(true); }
    // Only builds the path; the file need not exist.
    QString path(const char* name) { return QString::fromStdString(folder.file(name)); }
};

// Three rows covering a name with leading blanks, an empty price and a plain ASCII entry; two
// names pass through text::gbk.
const std::vector<ItemEntry> kRows = {
    {text::gbk("  春装 连衣裙"), "128.00", "http://item.example/item.htm?id=1001", "1001"},
    {text::gbk("男士 T恤"), "", "http://item.example/item.htm?id=1002", "1002"},
    {"plain", "9.90", "http://item.example/item.htm?id=1003", "1003"},
};

} // namespace

class CollectPageTest : public QObject {
    Q_OBJECT

  private slots:
    void listShowsFourColumnsWithTheirHeadersAndWidths() {
        Page page;
        const QStringList headers = {qtText("名称"), qtText("价格"), qtText("宝贝地址"),
                                     qtText("ID")};
        // Expected widths for the name, price, address and ID columns in that order.
        const int widths[] = {500, 100, 50, 100};
        for (int column = 0; column < 4; ++column) {
            QCOMPARE(page.view()->headerItem()->text(column), headers[column]);
            QCOMPARE(page.view()->columnWidth(column), widths[column]);
        }
        // An append after the page is built must show up in the view.
        page.list.append(kRows[1]);
        QCOMPARE(page.view()->topLevelItem(0)->text(0), qtText("男士 T恤"));
        QCOMPARE(page.view()->topLevelItem(0)->text(3), QStringLiteral("1002"));
    }

    void exportThenImportRestoresTheRows() {
        Page page;
        for (const ItemEntry& row : kRows)
            page.list.append(row);
        // The dialogs hand out names in order: the first goes to the export's save dialog, the
        // second to the import's open dialog.
        page.dialogs.fileNames = {page.path("list.txt"), page.path("list.txt")};

        page.click("exportButton");
        QCOMPARE(page.dialogs.messages.back().text, qtText("宝贝列表已经成功导出！"));
        QCOMPARE(page.dialogs.messages.back().title, qtText("信息："));
        QCOMPARE(page.dialogs.filters.back(), qtText("宝贝列表文件(*.txt)|*.txt .txt"));

        page.click("clearButton");
        QCOMPARE(page.count(), QStringLiteral("0"));
        page.click("importButton");

        QCOMPARE(page.dialogs.messages.back().text, qtText("已经成功导入宝贝列表！"));
        QCOMPARE(page.dialogs.messages.back().title, qtText("温馨提示："));
        QCOMPARE(page.count(), QStringLiteral("3"));
        // Every row comes back as it was, the first name's leading blanks too.
        QVERIFY(page.list.rows() == kRows);
        QCOMPARE(page.view()->topLevelItemCount(), 3);
        QCOMPARE(page.view()->topLevelItem(2)->text(2),
                 QStringLiteral("http://item.example/item.htm?id=1003"));
    }

    void exportOfAnEmptyListAsksNothing() {
        Page page;
        // With no rows, export returns before asking for a file or showing a message.
        page.click("exportButton");
        QVERIFY(page.dialogs.filters.isEmpty());
        QVERIFY(page.dialogs.messages.empty());
    }

    void exportThatCannotBeWrittenSaysSo() {
        Page page;
        page.list.append(kRows[2]);
        // The folder does not exist, so the write fails and the message starts with the failure
        // prefix.
        page.dialogs.fileNames = {page.path("no-such-folder/list.txt")};
        page.click("exportButton");
        QVERIFY(page.dialogs.messages.back().text.startsWith(qtText("宝贝列表没有导出：")));
    }

    void importWithoutValidLinesEmptiesTheListAndReportsSuccess_data() {
        QTest::addColumn<QByteArray>("bytes");
        // Three fields and five fields: neither line has the four fields an entry needs.
        QTest::newRow("no line of four fields") << QByteArray("a||b||c\r\nx||y||z||w||v\r\n");
        QTest::newRow("empty file") << QByteArray();
        // The explicit length of 20 keeps the leading zero byte; the four-field line after it is
        // never read.
        QTest::newRow("stops at a zero byte") << QByteArray("\0a||1||2||http://x\r\n", 20);
    }

    void importWithoutValidLinesEmptiesTheListAndReportsSuccess() {
        QFETCH(QByteArray, bytes);
        Page page;
        // A row present beforehand shows that an import replaces the list instead of appending.
        page.list.append(kRows[0]);
        support::writeFile(page.folder.file("bad.txt"), bytes.toStdString());
        page.dialogs.fileNames = {page.path("bad.txt")};

        page.click("importButton");

        QCOMPARE(page.list.rowCount(), 0);
        QCOMPARE(page.view()->topLevelItemCount(), 0);
        QCOMPARE(page.count(), QStringLiteral("0"));
        // An import that finds no rows is still reported as a success.
        QCOMPARE(page.dialogs.messages.back().text, qtText("已经成功导入宝贝列表！"));
    }

    void importOfRandomBytesShowsWhatTheListHolds() {
        Page page;
        // A fixed seed gives the same bytes on every run.
        std::mt19937 random(7);
        std::string bytes(200000, '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(random() % 256);
        // Some separators, so that a few lines may well count.
        for (std::size_t at = 0; at + 2 < bytes.size(); at += 37)
            bytes.replace(at, 2, at % 3 == 0 ? "\n" : "||");
        // Overwrites the newline placed at offset 0.
        bytes[0] = 'x';
        support::writeFile(page.folder.file("random.txt"), bytes);
        page.dialogs.fileNames = {page.path("random.txt")};

        page.click("importButton");

        // How many rows survive is not fixed; only that view, list and label agree.
        QCOMPARE(page.view()->topLevelItemCount(), page.list.rowCount());
        QCOMPARE(page.count(), QString::number(page.list.rowCount()));
    }

    void importOfAFileThatCannotBeReadSaysSoAndEmptiesTheList() {
        Page page;
        page.list.append(kRows[2]);
        page.dialogs.fileNames = {page.path("missing.txt")};

        page.click("importButton");

        QCOMPARE(page.dialogs.messages.back().title, qtText("温馨提示："));
        QCOMPARE(page.dialogs.messages.back().text,
                 qtText("无法读取宝贝列表文件：") + page.path("missing.txt"));
        // A failed read empties the list as well.
        QCOMPARE(page.list.rowCount(), 0);
        QCOMPARE(page.count(), QStringLiteral("0"));
    }

    void deletingTheLowerOfTwoEqualNamesRemovesTheUpper() {
        Page page;
        page.list.append({"same", "1", "http://a/1", "1"});
        page.list.append({"other", "2", "http://a/2", "2"});
        page.list.append({"SAME", "3", "http://a/3", "3"});
        // Row 2 is "SAME"; the delete removes the row named "same" at index 0 instead, leaving ids
        // 2 and 3.
        page.select(2);

        page.click("deleteButton");

        QCOMPARE(page.list.rowCount(), 2);
        QCOMPARE(page.list.row(0).itemId, std::string("2"));
        QCOMPARE(page.list.row(1).itemId, std::string("3"));
        QCOMPARE(page.count(), QStringLiteral("2"));
    }

    void contextMenuHoldsTheListCommandsInOrder() {
        Page page;
        QMenu* menu = page.view()->listMenu();
        QCOMPARE(menu->title(), qtText("列表菜单"));
        QStringList captions;
        for (const QAction* action : menu->actions())
            captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(captions, (QStringList{qtText("导出宝贝列表"), qtText("用IE打开宝贝链接"),
                                        qtText("用EXCEL打开宝贝列表"), QStringLiteral("-"),
                                        qtText("复制宝贝地址"), qtText("复制宝贝名称"),
                                        qtText("删除选中宝贝")}));
    }

    void menuCommandsWorkOnTheSelectedRow() {
        Page page;
        for (const ItemEntry& row : kRows)
            page.list.append(row);
        const QList<QAction*> actions = page.view()->listMenu()->actions();
        QClipboard* clipboard = QApplication::clipboard();

        clipboard->setText(QStringLiteral("before"));
        // Menu indexes: 0 export, 1 open link, 2 spreadsheet, 3 separator, 4 copy address, 5 copy
        // name, 6 delete. With no selection the clipboard ends empty rather than keeping "before".
        actions[4]->trigger(); // 复制宝贝地址, nothing selected
        QCOMPARE(clipboard->text(), QString());
        actions[1]->trigger(); // 用IE打开宝贝链接, nothing selected
        QVERIFY(page.dialogs.openedAddresses.isEmpty());

        // Row 1 is id 1002, the row every command below acts on.
        page.view()->setCurrentItem(page.view()->topLevelItem(1));
        actions[4]->trigger();
        QCOMPARE(clipboard->text(), QStringLiteral("http://item.example/item.htm?id=1002"));
        actions[5]->trigger(); // 复制宝贝名称
        QCOMPARE(clipboard->text(), qtText("男士 T恤"));
        actions[1]->trigger();
        QCOMPARE(page.dialogs.openedAddresses,
                 QStringList{QStringLiteral("http://item.example/item.htm?id=1002")});

        actions[6]->trigger(); // 删除选中宝贝
        // The delete removed the selected row, and the label follows it.
        QCOMPARE(page.list.rowCount(), 2);
        QCOMPARE(page.count(), QStringLiteral("2"));

        page.dialogs.fileNames = {page.path("menu.txt")};
        actions[0]->trigger(); // 导出宝贝列表 runs the export
        QVERIFY(std::filesystem::exists(page.folder.file("menu.txt")));
    }

    void anAddressNoBrowserTookIsReportedInABox() {
        Page page;
        page.list.append(kRows[1]);
        page.select(0);
        // The scripted desktop now refuses, yet the address it was offered is still recorded.
        page.dialogs.desktopAnswers = false;

        page.view()->listMenu()->actions()[1]->trigger(); // 用IE打开宝贝链接

        QCOMPARE(page.dialogs.openedAddresses.size(), 1);
        QCOMPARE(page.dialogs.messages.size(), 1u);
        QCOMPARE(page.dialogs.messages[0].title, qtText("信息："));
        QCOMPARE(page.dialogs.messages[0].text,
                 qtText("没有找到能打开宝贝链接的浏览器：http://item.example/item.htm?id=1002"));
    }

    void spreadsheetIsWrittenAndHandedToTheDesktop() {
        Page page;
        page.list.append(kRows[0]);
        // Action 2 writes the spreadsheet and hands it to the desktop.
        QAction* spreadsheet = page.view()->listMenu()->actions()[2];

        spreadsheet->trigger();
        QCOMPARE(page.dialogs.openedFiles.size(), 1);
        const QString file = page.dialogs.openedFiles[0];
        // The same temp.xlsx is handed over each time; when the desktop refuses, the message names
        // that path.
        QVERIFY(file.endsWith(QStringLiteral("/temp.xlsx")));
        QVERIFY(std::filesystem::exists(file.toStdString()));
        QVERIFY(page.dialogs.messages.empty());

        page.dialogs.desktopAnswers = false;
        spreadsheet->trigger();
        QCOMPARE(page.dialogs.messages.size(), 1u);
        QVERIFY(page.dialogs.messages[0].text.contains(file));
    }

    void rowsOfManyThreadsAreAllShownAcrossAClear() {
        Page page;
        constexpr int kThreads = 5;
        // Five threads of 200 rows each, 1000 appends in all.
        constexpr int kRowsEach = 200;
        std::atomic<int> finished{0};
        std::vector<std::thread> readers;
        for (int reader = 0; reader < kThreads; ++reader)
            readers.emplace_back([&page, &finished, reader] {
                for (int row = 0; row < kRowsEach; ++row)
                    page.list.append({"r" + std::to_string(reader) + "-" + std::to_string(row), "",
                                      "", std::to_string(row)});
                ++finished;
            });
        // Each append returns only once shown, so the readers need this thread.
        // A clear in the middle must not leave stale or missing rows behind.
        QTRY_VERIFY_WITH_TIMEOUT(page.view()->topLevelItemCount() >= 100, 60000);
        page.click("clearButton");
        // Polling spins the event loop, which the blocked appends need in order to return.
        QTRY_COMPARE_WITH_TIMEOUT(finished.load(), kThreads, 60000);
        for (std::thread& reader : readers)
            reader.join();
        // Rows appended after the clear remain, so the list cannot be empty.
        QVERIFY(page.list.rowCount() > 0);
        QCOMPARE(page.view()->topLevelItemCount(), page.list.rowCount());
        // Names compared row by row prove the view holds the same rows in the same order as the
        // list.
        for (int row = 0; row < page.list.rowCount(); ++row)
            QCOMPARE(page.view()->topLevelItem(row)->text(0),
                     QString::fromStdString(page.list.row(row).name));
    }

    void browseDerivesTheDataFileAndItsPictureFolder_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("outputDir");
        QTest::addColumn<QString>("outputName");
        QTest::addColumn<bool>("refused");
        // ".csv" is added when missing; outputDir is the path up to the last slash and outputName
        // the file name up to its first dot.
        QTest::newRow("no suffix") << "/srv/out/items"
                                   << "/srv/out/items.csv"
                                   << "/srv/out/"
                                   << "items" << false;
        QTest::newRow("two dots") << "/srv/out/a.b.csv"
                                  << "/srv/out/a.b.csv"
                                  << "/srv/out/"
                                  << "a" << false;
        // The only dot is in the folder, so the name is refused: the box empties and outputName
        // stays empty, while outputDir is still set.
        QTest::newRow("dot only in a folder") << "/srv/out.d/items"
                                              << ""
                                              << "/srv/out.d/"
                                              << "" << true;
        // A backslash is no separator on this platform: the whole path is the name.
        QTest::newRow("C:-style") << "C:\\out\\items"
                                  << "C:\\out\\items.csv"
                                  << ""
                                  << "C:\\out\\items" << false;
        QTest::newRow("C:-style with two dots") << "C:\\out\\a.b.csv"
                                                << "C:\\out\\a.b.csv"
                                                << ""
                                                << "C:\\out\\a" << false;
    }

    void browseDerivesTheDataFileAndItsPictureFolder() {
        QFETCH(QString, chosen);
        QFETCH(QString, box);
        QFETCH(QString, outputDir);
        QFETCH(QString, outputName);
        QFETCH(bool, refused);
        Page page;
        page.dialogs.fileNames = {chosen};

        page.click("browseButton");

        // The browse dialog asks for a comma-separated file.
        QCOMPARE(page.dialogs.filters.back(), qtText("逗号分隔符文件(*.csv)|*.csv .csv"));
        QCOMPARE(page.page.savePathBox()->text(), box);
        const model::SettingsValues values = page.settings.values();
        QCOMPARE(QString::fromStdString(values.outputDir), outputDir);
        QCOMPARE(QString::fromStdString(values.outputName), outputName);
        // A message appears only when the name is refused.
        QCOMPARE(page.dialogs.messages.size(), refused ? 1u : 0u);
        if (refused) {
            QCOMPARE(page.dialogs.messages[0].text, qtText("请检查文件名是否正确！"));
            QCOMPARE(page.dialogs.messages[0].title, qtText("提示"));
        }
    }

    void browseCancelledChangesNothing() {
        Page page;
        page.settings.setSavePath("/srv/keep.csv");
        // setSavePath fills the settings and showSavePath copies them into the box; with no queued
        // file name the browse dialog counts as cancelled.
        page.page.showSavePath();
        page.click("browseButton");
        QCOMPARE(page.page.savePathBox()->text(), QStringLiteral("/srv/keep.csv"));
        QCOMPARE(page.settings.values().outputName, std::string("keep"));
    }

    void typedSavePathFollowsTheBrowseRules() {
        Page page;
        QLineEdit* box = page.page.savePathBox();
        box->setText(QStringLiteral("/srv/typed/report"));
        // A typed path goes through the same rules: ".csv" is added and the picture folder is the
        // path without it.
        QVERIFY(page.page.renewSavePath());
        QCOMPARE(box->text(), QStringLiteral("/srv/typed/report.csv"));
        QCOMPARE(page.settings.pictureFolder(), std::string("/srv/typed/report"));

        box->setText(QStringLiteral("/srv/typed.d/report"));
        // A refused typed path returns false, empties the box and shows the same message as
        // browsing.
        QVERIFY(!page.page.renewSavePath());
        QCOMPARE(box->text(), QString());
        QCOMPARE(page.dialogs.messages.back().text, qtText("请检查文件名是否正确！"));
    }
};

QTEST_MAIN(CollectPageTest)
#include "CollectPageTest.moc"
