/*
 * A form for the collecting settings, tied to a shared model::Settings record. load reads the
 * profile file into the record and copies it into the controls with showValues; every later edit
 * runs storeControls, which writes the whole form back into the record. save writes the record to
 * the path the last load set and reports through Dialogs. m_showing blocks the edits that
 * showValues itself causes from being stored back half-filled.
 */
#include "SettingsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <filesystem>
#include <optional>
#include <system_error>

#include "Dialogs.h"
#include "QtText.h"
#include "model/SettingsFile.h"

namespace quillon::gui {
namespace {

QLineEdit* lineEdit(const char* objectName, int width) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(objectName));
    edit->setFixedWidth(width);
    return edit;
}

// A group's rows sit closer than the style's default, so that the page keeps
// some height to spare for a desktop font larger than ours.
template <typename Layout> Layout* compactLayout(QGroupBox* group) {
    // Only the vertical margins are halved, by integer division; for example a style margin of 9
    // becomes 4.
    auto* layout = new Layout(group);
    const QMargins margins = layout->contentsMargins();
    layout->setContentsMargins(margins.left(), margins.top() / 2, margins.right(),
                               margins.bottom() / 2);
    layout->setSpacing(4);
    return layout;
}

QCheckBox* checkBox(const char* objectName, const char* caption) {
    auto* box = new QCheckBox(qtText(caption));
    box->setObjectName(QString::fromLatin1(objectName));
    return box;
}

} // namespace

SettingsPage::SettingsPage(model::Settings& settings, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_dialogs(dialogs) {
    buildControls();
    // The form as it stands before anything is loaded. The shared record is
    // left alone: it may already hold what another page put there.
    showValues(model::SettingsValues{});
    // No fail mode is selected at first; while it stays at -1, save passes no choice.
    m_descFailMode->setCurrentIndex(-1);

    // A single handler serves every control, so any change stores the entire form, not just the
    // control that changed.
    const auto store = [this] { storeControls(); };
    // The "taobao only" box can be used only while picture downloading is ticked; showValues sets
    // the same state directly.
    connect(m_downloadDescPictures, &QCheckBox::toggled, m_descTaobaoOnly, &QWidget::setEnabled);
    for (QCheckBox* box : {m_downloadDescPictures, m_descTaobaoOnly, m_priceAdjust, m_stockUniform})
        connect(box, &QCheckBox::toggled, this, store);
    for (QLineEdit* edit : {m_pricePercent, m_priceDecimals, m_stockValue})
        connect(edit, &QLineEdit::textChanged, this, store);
    for (int i = 0; i < 3; ++i) {
        connect(m_replaceFrom[i], &QLineEdit::textChanged, this, store);
        connect(m_replaceTo[i], &QLineEdit::textChanged, this, store);
    }
    // storeControls does not read this box's index; the chosen fail mode reaches the settings only
    // through save.
    connect(m_descFailMode, &QComboBox::currentIndexChanged, this, store);
    connect(m_version4, &QRadioButton::toggled, this, store);
    connect(m_version5, &QRadioButton::toggled, this, store);
}

void SettingsPage::buildControls() {
    auto* saveButton = new QPushButton(qtText("保存配置"));
    saveButton->setObjectName(QStringLiteral("saveSettings"));
    connect(saveButton, &QPushButton::clicked, this, &SettingsPage::save);
    // The button shares the last group's row: a row of its own would cost
    // the height that a large desktop font needs.
    auto* lastRow = new QHBoxLayout;
    lastRow->addWidget(buildOutputGroup(), 1);
    lastRow->addWidget(saveButton, 0, Qt::AlignBottom);

    auto* collectGroup = new QGroupBox(qtText("宝贝采集设置"));
    auto* collectLayout = new QVBoxLayout(collectGroup);
    collectLayout->addWidget(buildPictureGroup());
    collectLayout->addWidget(buildInfoGroup());
    collectLayout->addWidget(buildReplaceGroup());
    collectLayout->addLayout(lastRow);

    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->addWidget(collectGroup);
    pageLayout->addStretch();
}

QGroupBox* SettingsPage::buildPictureGroup() {
    m_downloadDescPictures = checkBox("downloadDescPictures", "下载描述图片");
    m_descTaobaoOnly = checkBox("descTaobaoOnly", "只下载淘宝空间图片");
    m_descFailMode = new QComboBox;
    m_descFailMode->setObjectName(QStringLiteral("descFailMode"));
    // Items keep the order of kFailModeItems; showValues maps stored mode n to index n - 1.
    for (std::string_view item : model::kFailModeItems)
        m_descFailMode->addItem(toQt(item));

    auto* pictureRow = new QHBoxLayout;
    pictureRow->addWidget(m_downloadDescPictures);
    pictureRow->addWidget(m_descTaobaoOnly);
    pictureRow->addWidget(new QLabel(qtText("（只有“下载描述图片”选择时才有效）")));
    pictureRow->addStretch();
    auto* failRow = new QHBoxLayout;
    failRow->addWidget(new QLabel(qtText("描述图片下载失败处理方式：")));
    failRow->addWidget(m_descFailMode);
    failRow->addWidget(new QLabel(qtText("（建议选择带删除的选项）")));
    failRow->addStretch();
    auto* group = new QGroupBox(qtText("宝贝图片选项"));
    auto* layout = compactLayout<QVBoxLayout>(group);
    layout->addLayout(pictureRow);
    layout->addLayout(failRow);
    return group;
}

QGroupBox* SettingsPage::buildInfoGroup() {
    m_priceAdjust = checkBox("priceAdjust", "价格调整");
    m_pricePercent = lineEdit("pricePercent", 60);
    m_priceDecimals = lineEdit("priceDecimals", 40);
    m_stockUniform = checkBox("stockUniform", "库存统一为");
    m_stockValue = lineEdit("stockValue", 60);

    auto* priceRow = new QHBoxLayout;
    priceRow->addWidget(new QLabel(qtText("宝贝价格：")));
    priceRow->addWidget(m_priceAdjust);
    priceRow->addWidget(m_pricePercent);
    priceRow->addWidget(new QLabel(qtText("％ 保留小数位")));
    priceRow->addWidget(m_priceDecimals);
    priceRow->addStretch();
    auto* stockRow = new QHBoxLayout;
    stockRow->addWidget(new QLabel(qtText("宝贝库存：")));
    stockRow->addWidget(m_stockUniform);
    stockRow->addWidget(m_stockValue);
    stockRow->addStretch();
    auto* group = new QGroupBox(qtText("宝贝信息选项"));
    auto* layout = compactLayout<QVBoxLayout>(group);
    layout->addLayout(priceRow);
    layout->addLayout(stockRow);
    return group;
}

QGroupBox* SettingsPage::buildReplaceGroup() {
    static constexpr const char* kReplaceCaptions[3] = {"替换一：", "替换二：", "替换三："};
    auto* group = new QGroupBox(qtText("替换设置"));
    auto* layout = compactLayout<QGridLayout>(group);
    for (int i = 0; i < 3; ++i) {
        const QString number = QString::number(i + 1);
        m_replaceFrom[i] = new QLineEdit;
        m_replaceFrom[i]->setObjectName(QStringLiteral("replaceFrom") + number);
        m_replaceTo[i] = new QLineEdit;
        m_replaceTo[i]->setObjectName(QStringLiteral("replaceTo") + number);
        layout->addWidget(new QLabel(qtText(kReplaceCaptions[i])), i, 0);
        layout->addWidget(m_replaceFrom[i], i, 1);
        layout->addWidget(new QLabel(QStringLiteral("-->")), i, 2);
        layout->addWidget(m_replaceTo[i], i, 3);
    }
    // Two lines, the second indented by blanks to sit under the first.
    const char* note = "说明： 替换只是简单的替换，比如QQ、手机号等\n"
                       "       替换的对象是 宝贝标题跟宝贝描述信息里面的内容";
    // The note spans all four grid columns of row 3, under the three replace rows.
    layout->addWidget(new QLabel(qtText(note)), 3, 0, 1, 4);
    return group;
}

QGroupBox* SettingsPage::buildOutputGroup() {
    m_version4 = new QRadioButton(qtText("生成淘宝助理4.X数据"));
    m_version4->setObjectName(QStringLiteral("version4"));
    m_version5 = new QRadioButton(qtText("生成淘宝助理5.X数据"));
    m_version5->setObjectName(QStringLiteral("version5"));
    auto* group = new QGroupBox(qtText("生成选项"));
    auto* layout = compactLayout<QHBoxLayout>(group);
    layout->addWidget(m_version4);
    layout->addWidget(m_version5);
    layout->addStretch();
    return group;
}

void SettingsPage::load(const std::string& profilePath) {
    // Kept for save, which writes back to the file this load read.
    m_profilePath = profilePath;
    model::loadSettings(m_settings, profilePath);
    showValues(m_settings.values());
}

void SettingsPage::save() {
    // A fresh installation has no "options" folder yet; without it nothing
    // would be kept.
    std::error_code ignored;
    // A failure here is ignored: it shows up afterwards as a file that could not be written.
    std::filesystem::create_directories(std::filesystem::path(m_profilePath).parent_path(),
                                        ignored);

    // An index of -1 (nothing chosen) becomes nullopt; any other index is passed through as is.
    const int item = m_descFailMode->currentIndex();
    const model::SaveSettingsResult result = model::saveSettings(
        m_settings, m_profilePath, item < 0 ? std::nullopt : std::optional<int>(item));
    // Saving went ahead but the file could not be fully written: a hint naming the path is shown
    // instead of the result's message.
    if (result.saved && !result.allWritten) {
        m_dialogs.message(this, toQt(model::kHintTitle),
                          qtText("配置没有保存，无法写入：") + toQt(m_profilePath));
        return;
    }
    // With no cleaned note, the controls already match what was stored, so only the result's title
    // and message are shown.
    if (result.cleanedNote.empty()) {
        m_dialogs.message(this, toQt(result.title), toQt(result.message));
        return;
    }
    // The boxes show the texts as they were stored.
    showValues(m_settings.values());
    m_dialogs.message(this, toQt(result.title),
                      toQt(result.message) + QStringLiteral("\n") + toQt(result.cleanedNote));
}

void SettingsPage::showValues(const model::SettingsValues& values) {
    // While set, the signals raised by the setters below make storeControls return at once, so the
    // record is not overwritten by a partly filled form.
    m_showing = true;
    m_downloadDescPictures->setChecked(values.downloadDescPictures);
    m_descTaobaoOnly->setChecked(values.descTaobaoOnly);
    // Follows the tick rather than descTaobaoOnlyEnabled, so the page and
    // the toggled connection never disagree.
    m_descTaobaoOnly->setEnabled(values.downloadDescPictures);
    // Mode 0 (an unknown stored value) leaves the list as it was.
    if (values.descFailMode >= 1 && values.descFailMode <= m_descFailMode->count())
        m_descFailMode->setCurrentIndex(values.descFailMode - 1);
    m_priceAdjust->setChecked(values.priceAdjust);
    m_pricePercent->setText(toQt(values.pricePercent));
    m_priceDecimals->setText(toQt(values.priceDecimals));
    m_stockUniform->setChecked(values.stockUniform);
    m_stockValue->setText(toQt(values.stockValue));
    for (std::size_t i = 0; i < 3; ++i) {
        m_replaceFrom[i]->setText(toQt(values.replaceFrom[i]));
        m_replaceTo[i]->setText(toQt(values.replaceTo[i]));
    }
    (values.assistantVersion == 4 ? m_version4 : m_version5)->setChecked(true);
    m_showing = false;
}

void SettingsPage::storeControls() {
    if (m_showing)
        return;
    // Read afresh: the path fields belong to the collect page, and
    // descFailMode and assistantVersion change only on load and save.
    model::SettingsValues values = m_settings.values();
    values.downloadDescPictures = m_downloadDescPictures->isChecked();
    values.descTaobaoOnly = m_descTaobaoOnly->isChecked();
    // Kept in step with the download tick, the same rule the toggled connection applies to the
    // box.
    values.descTaobaoOnlyEnabled = values.downloadDescPictures;
    values.priceAdjust = m_priceAdjust->isChecked();
    values.pricePercent = toGbk(m_pricePercent->text());
    values.priceDecimals = toGbk(m_priceDecimals->text());
    values.stockUniform = m_stockUniform->isChecked();
    values.stockValue = toGbk(m_stockValue->text());
    for (std::size_t i = 0; i < 3; ++i) {
        values.replaceFrom[i] = toGbk(m_replaceFrom[i]->text());
        values.replaceTo[i] = toGbk(m_replaceTo[i]->text());
    }
    // Only 4 or 5 is stored, taken from the first radio button alone.
    values.versionChoice = m_version4->isChecked() ? 4 : 5;
    // The whole record is replaced, including the fields this page does not show, which were
    // copied unchanged from the fresh read.
    m_settings.setValues(values);
}

} // namespace quillon::gui
