/*
 * Builds the page as a vertical stack: address row, list view (stretch 3), list buttons, save path
 * row and log tabs (stretch 2). The list, settings, dialogs and hand-over are held by reference
 * and must outlive the page. List commands change m_list and then refresh the count label. The add
 * and run buttons only emit signals. Paths pass through QFile::encodeName on the way in and
 * decodeName on the way out.
 */
#include "CollectPage.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "AddressBox.h"
#include "Dialogs.h"
#include "ItemListView.h"
#include "LogBox.h"
#include "QtText.h"
#include "model/ItemList.h"
#include "model/ListSpreadsheet.h"
#include "model/Settings.h"
#include "model/SettingsFile.h"
#include "model/SettingsLocation.h"

namespace quillon::gui {
namespace {

// Filters are written as "description|pattern" and handed to Dialogs as they are.
const char* const kListFilter = "宝贝列表文件(*.txt)|*.txt";
const char* const kCsvFilter = "逗号分隔符文件(*.csv)|*.csv";

// File names from the dialogs are the platform's; the list files are read
// and written under exactly that name.
std::string nativePath(const QString& path) {
    // encodeName converts to the local 8-bit file name encoding, so a name that encoding cannot
    // represent may not round-trip.
    return QFile::encodeName(path).toStdString();
}

} // namespace

CollectPage::CollectPage(model::ItemList& list, model::Settings& settings, Dialogs& dialogs,
                         UiHandOver& handOver, std::function<acquisition::CollectMode()> mode,
                         QWidget* parent)
    : QWidget(parent), m_list(list), m_settings(settings), m_dialogs(dialogs), m_handOver(handOver),
      m_mode(std::move(mode)) {
    setObjectName(QStringLiteral("collectPage"));

    // The list view's commands reach the same slots as the buttons, so export and delete behave
    // alike from both.
    m_listView = new ItemListView(m_list, m_handOver, this);
    connect(m_listView, &ItemListView::exportChosen, this, &CollectPage::exportList);
    connect(m_listView, &ItemListView::openAddressChosen, this, &CollectPage::openCurrentAddress);
    connect(m_listView, &ItemListView::spreadsheetChosen, this,
            &CollectPage::openListInSpreadsheet);
    connect(m_listView, &ItemListView::copyAddressChosen, this, &CollectPage::copyCurrentAddress);
    connect(m_listView, &ItemListView::copyNameChosen, this, &CollectPage::copyCurrentName);
    connect(m_listView, &ItemListView::deleteChosen, this, &CollectPage::deleteSelected);

    m_logTabs = new QTabWidget(this);
    m_logBox = new LogBox(m_handOver, m_logTabs);
    m_logTabs->addTab(m_logBox, qtText("操作记录"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildAddressRow());
    layout->addWidget(m_listView, 3);
    layout->addWidget(buildListButtons());
    layout->addWidget(buildSavePathRow());
    layout->addWidget(m_logTabs, 2);
    // This must run after buildListButtons, which creates the three buttons it dereferences.
    setRunButtons(RunButtons::Idle);
}

QPushButton* CollectPage::makeButton(const char* caption, const char* objectName) {
    auto* button = new QPushButton(qtText(caption), this);
    button->setObjectName(QString::fromLatin1(objectName));
    return button;
}

QWidget* CollectPage::buildAddressRow() {
    auto* row = new QWidget(this);
    m_addressLabel = new QLabel(qtText("商品地址："), row);
    m_addressLabel->setObjectName(QStringLiteral("addressLabel"));
    m_addressBox = new AddressBox(m_mode, row);
    // The box starts with the Single hint whatever m_mode returns at this point.
    m_addressBox->setText(AddressBox::placeholderFor(acquisition::CollectMode::Single));
    m_addButton = makeButton("添加到列表", "addButton");
    // The text sent may be a hint text rather than an address; this page does no check.
    const auto requestAdd = [this] {
        // While an add runs the button is disabled; Enter obeys it too.
        if (m_addButton->isEnabled())
            emit addRequested(m_addressBox->text());
    };
    connect(m_addButton, &QPushButton::clicked, this, requestAdd);
    connect(m_addressBox, &QLineEdit::returnPressed, this, requestAdd);

    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_addressLabel);
    layout->addWidget(m_addressBox, 1);
    layout->addWidget(m_addButton);
    return row;
}

QWidget* CollectPage::buildListButtons() {
    auto* row = new QWidget(this);
    auto* countCaption = new QLabel(qtText("宝贝数："), row);
    m_countLabel = new QLabel(QStringLiteral("0"), row);
    m_countLabel->setObjectName(QStringLiteral("countLabel"));
    m_countLabel->setMinimumWidth(60);

    QPushButton* remove = makeButton("删除", "deleteButton");
    QPushButton* clear = makeButton("清空", "clearButton");
    QPushButton* import = makeButton("导入", "importButton");
    QPushButton* exportButton = makeButton("导出列表", "exportButton");
    m_startButton = makeButton("开始采集", "startButton");
    m_pauseButton = makeButton("暂停", "pauseButton");
    m_stopButton = makeButton("停止", "stopButton");
    connect(remove, &QPushButton::clicked, this, &CollectPage::deleteSelected);
    connect(clear, &QPushButton::clicked, this, &CollectPage::clearList);
    connect(import, &QPushButton::clicked, this, &CollectPage::importList);
    connect(exportButton, &QPushButton::clicked, this, &CollectPage::exportList);
    connect(m_startButton, &QPushButton::clicked, this, &CollectPage::startRequested);
    connect(m_pauseButton, &QPushButton::clicked, this, &CollectPage::pauseRequested);
    connect(m_stopButton, &QPushButton::clicked, this, &CollectPage::stopRequested);

    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(countCaption);
    layout->addWidget(m_countLabel);
    layout->addStretch();
    for (QPushButton* button :
         {remove, clear, import, exportButton, m_startButton, m_pauseButton, m_stopButton})
        layout->addWidget(button);
    return row;
}

QWidget* CollectPage::buildSavePathRow() {
    auto* row = new QWidget(this);
    auto* caption = new QLabel(qtText("保存路径："), row);
    m_savePathBox = new QLineEdit(row);
    m_savePathBox->setObjectName(QStringLiteral("savePathBox"));
    // editingFinished fires on Enter and on focus loss. The result of renewSavePath is dropped
    // here; on failure the box has already been emptied and the message shown.
    connect(m_savePathBox, &QLineEdit::editingFinished, this, [this] { renewSavePath(); });
    QPushButton* browse = makeButton("浏览", "browseButton");
    connect(browse, &QPushButton::clicked, this, &CollectPage::browseSavePath);

    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(caption);
    layout->addWidget(m_savePathBox, 1);
    layout->addWidget(browse);
    return row;
}

void CollectPage::setRunButtons(RunButtons state) {
    // Any state other than Running counts as idle.
    const bool running = state == RunButtons::Running;
    m_startButton->setEnabled(!running);
    m_pauseButton->setEnabled(running);
    m_stopButton->setEnabled(running);
}

void CollectPage::updateCountLabel() {
    // The label is not bound to the list; each command that changes m_list must call this.
    m_countLabel->setText(QString::number(m_list.rowCount()));
}

void CollectPage::showSavePath() {
    // The save path is a file name, kept in the file system's encoding, not GBK.
    m_savePathBox->setText(
        QFile::decodeName(QByteArray::fromStdString(m_settings.values().savePath)));
}

// An unchanged path returns true without touching the settings. An empty path clears the save path
// with no file-name checks. Any other path goes through applyChosenSavePath. On success the box is
// refilled from the settings, so it shows what they hold rather than what was typed.
bool CollectPage::renewSavePath() {
    const std::string typed = nativePath(m_savePathBox->text());
    if (typed == m_settings.values().savePath)
        return true;
    if (typed.empty()) {
        m_settings.setSavePath(typed);
        return true;
    }
    if (!m_settings.applyChosenSavePath(typed)) {
        m_savePathBox->clear();
        m_dialogs.message(this, toQt(model::kHintTitle), toQt(model::kBadFileNameMessage));
        return false;
    }
    showSavePath();
    return true;
}

void CollectPage::browseSavePath() {
    // An empty result means the dialog was cancelled, and nothing changes.
    const QString chosen = m_dialogs.saveFileName(this, qtText(kCsvFilter), QStringLiteral("csv"));
    if (chosen.isEmpty())
        return;
    const bool usable = m_settings.applyChosenSavePath(nativePath(chosen));
    // Unlike renewSavePath, the box is refilled from the settings even when the name is unusable,
    // and this happens before the message appears.
    showSavePath();
    if (!usable)
        m_dialogs.message(this, toQt(model::kHintTitle), toQt(model::kBadFileNameMessage));
}

void CollectPage::deleteSelected() {
    m_list.deleteByNames(m_listView->selectedNames());
    updateCountLabel();
}

void CollectPage::clearList() {
    m_list.clear();
    updateCountLabel();
}

void CollectPage::exportList() {
    // With an empty list no dialog opens and no message is shown.
    if (m_list.rowCount() == 0)
        return;
    const QString path = m_dialogs.saveFileName(this, qtText(kListFilter), QStringLiteral("txt"));
    if (path.isEmpty())
        return;
    std::string error;
    // The error text from exportToFile is appended to the failure message.
    if (!m_list.exportToFile(nativePath(path), &error)) {
        m_dialogs.message(this, qtText("信息："), qtText("宝贝列表没有导出：") + toQt(error));
        return;
    }
    m_dialogs.message(this, qtText("信息："), qtText("宝贝列表已经成功导出！"));
}

void CollectPage::importList() {
    const QString path = m_dialogs.openFileName(this, qtText(kListFilter), QStringLiteral("txt"));
    if (path.isEmpty())
        return;
    importListFile(path);
}

void CollectPage::importListFile(const QString& path) {
    std::string reason;
    const bool read = m_list.importFromFile(nativePath(path), &reason);
    // The label is refreshed before the result is tested, so it shows the list's row count after a
    // failed import as well.
    updateCountLabel();
    if (!read) {
        // Unreadable, or too long to import: the reason says which.
        m_dialogs.message(this, qtText("温馨提示："), toQt(reason) + qtText("：") + path);
        return;
    }
    m_dialogs.message(this, qtText("温馨提示："), qtText("已经成功导入宝贝列表！"));
}

void CollectPage::openListInSpreadsheet() {
    // The file name is fixed, so each call writes to the same temp.xlsx in the spreadsheet folder.
    const std::string path = model::settingsLocation().spreadsheetFolder + "/temp.xlsx";
    std::string error;
    if (!model::writeListSpreadsheet(m_list.rows(), path, &error)) {
        m_dialogs.message(this, qtText("信息："), qtText("无法生成表格文件：") + toQt(error));
        return;
    }
    const QString file = QFile::decodeName(QByteArray::fromStdString(path));
    // The callback may run after the page is gone. The QPointer is then null and no message is
    // shown, and the path is captured by value for the same reason.
    m_dialogs.openFile(file, [page = QPointer(this), file](bool opened) {
        if (!opened && page)
            page->m_dialogs.message(page, qtText("信息："),
                                    qtText("没有找到能打开表格文件的程序，列表已保存在：") + file);
    });
}

void CollectPage::openCurrentAddress() {
    const std::string address = m_listView->currentEntry().address;
    // An entry with no address opens nothing and shows no message.
    if (address.empty())
        return;
    const QString shown = toQt(address);
    m_dialogs.openAddress(shown, [page = QPointer(this), shown](bool opened) {
        if (!opened && page)
            page->m_dialogs.message(page, qtText("信息："),
                                    qtText("没有找到能打开宝贝链接的浏览器：") + shown);
    });
}

void CollectPage::copyCurrentAddress() {
    // The clipboard gets the address even when it is empty, unlike openCurrentAddress, which
    // returns early.
    QApplication::clipboard()->setText(toQt(m_listView->currentEntry().address));
}

void CollectPage::copyCurrentName() {
    QApplication::clipboard()->setText(toQt(m_listView->currentEntry().name));
}

} // namespace quillon::gui
