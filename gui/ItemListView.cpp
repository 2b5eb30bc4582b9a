/*
 * Shows an ItemList in a four-column tree and keeps it in step as the list changes. The list
 * reports appends and resets through observer calls that may come from reader threads. Each call
 * is handed to UiHandOver::runAndWait, so widgets are touched only on the GUI thread and the
 * reader waits until its row is shown. Selection queries map view rows straight back to list rows
 * and return the list's own data. The context menu only emits signals for others to act on.
 */
#include "ItemListView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>

#include "QtText.h"
#include "UiHandOver.h"

namespace quillon::gui {
namespace {

// Column order here must match the header labels set in the constructor: name, price, address, ID.
QTreeWidgetItem* makeItem(const model::ItemEntry& entry) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, toQt(entry.name));
    item->setText(1, toQt(entry.price));
    item->setText(2, toQt(entry.address));
    item->setText(3, toQt(entry.itemId));
    return item;
}

} // namespace

ItemListView::ItemListView(model::ItemList& list, UiHandOver& handOver, QWidget* parent)
    : QTreeWidget(parent), m_list(list), m_handOver(handOver) {
    setObjectName(QStringLiteral("itemList"));
    setColumnCount(4);
    setHeaderLabels({qtText("名称"), qtText("价格"), qtText("宝贝地址"), qtText("ID")});
    for (int column = 0; column < 4; ++column)
        setColumnWidth(column, kColumnWidths[column]);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    buildMenu();
    showAll();
    // Registered last, so change reports reach a view whose rows and menu already exist.
    m_list.setObserver(this);
}

ItemListView::~ItemListView() {
    // Unregisters so the list never reports a change to a destroyed view.
    m_list.setObserver(nullptr);
}

void ItemListView::buildMenu() {
    m_menu = new QMenu(qtText("列表菜单"), this);
    m_menu->setObjectName(QStringLiteral("listMenu"));
    connect(m_menu->addAction(qtText("导出宝贝列表")), &QAction::triggered, this,
            &ItemListView::exportChosen);
    connect(m_menu->addAction(qtText("用IE打开宝贝链接")), &QAction::triggered, this,
            &ItemListView::openAddressChosen);
    connect(m_menu->addAction(qtText("用EXCEL打开宝贝列表")), &QAction::triggered, this,
            &ItemListView::spreadsheetChosen);
    m_menu->addSeparator();
    connect(m_menu->addAction(qtText("复制宝贝地址")), &QAction::triggered, this,
            &ItemListView::copyAddressChosen);
    connect(m_menu->addAction(qtText("复制宝贝名称")), &QAction::triggered, this,
            &ItemListView::copyNameChosen);
    connect(m_menu->addAction(qtText("删除选中宝贝")), &QAction::triggered, this,
            &ItemListView::deleteChosen);
}

void ItemListView::contextMenuEvent(QContextMenuEvent* event) {
    m_menu->popup(event->globalPos());
}

void ItemListView::rowAppended(int position, const model::ItemEntry& entry) {
    // The entry is copied into the lambda; the calling thread blocks until the GUI thread has
    // shown it.
    m_handOver.runAndWait([this, position, entry] { showAppended(position, entry); });
}

void ItemListView::rowsReset() {
    m_handOver.runAndWait([this] { showAll(); });
}

void ItemListView::showAppended(int position, const model::ItemEntry& entry) {
    // Between two resets (made on this thread) the list only grows at its end,
    // so the view is always a prefix of it. Appends of several readers may
    // cross: an append whose row is already shown needs nothing, and one
    // that finds the view behind shows every row up to the list's end.
    const int shown = topLevelItemCount();
    if (position < shown)
        return;
    // Fast path. With 3 rows shown, position 3, and 4 rows in the list, only this entry is added.
    // If another reader has already made it 5 rows, the loop below adds rows 3 and 4 from the
    // list, and that reader's later call for position 4 returns at the earlier check.
    if (position == shown && m_list.rowCount() == shown + 1) {
        addTopLevelItem(makeItem(entry));
        return;
    }
    QList<QTreeWidgetItem*> items;
    const int rowCount = m_list.rowCount();
    for (int row = shown; row < rowCount; ++row)
        items.push_back(makeItem(m_list.row(row)));
    addTopLevelItems(items);
}

void ItemListView::showAll() {
    // clear() deletes the old items before the whole list is shown again.
    clear();
    QList<QTreeWidgetItem*> items;
    for (const model::ItemEntry& entry : m_list.rows())
        items.push_back(makeItem(entry));
    addTopLevelItems(items);
}

std::vector<std::string> ItemListView::selectedNames() const {
    std::vector<std::string> names;
    for (int row = 0; row < topLevelItemCount(); ++row) {
        // The list's own bytes: a GBK text need not survive a round trip
        // through the widget.
        if (topLevelItem(row)->isSelected())
            names.push_back(m_list.row(row).name);
    }
    return names;
}

model::ItemEntry ItemListView::currentEntry() const {
    const QTreeWidgetItem* item = currentItem();
    // If the current item was deselected, for example by ctrl-click, the first selected item is
    // used instead; with no selection an empty entry is returned.
    if (item == nullptr || !item->isSelected()) {
        const QList<QTreeWidgetItem*> selected = selectedItems();
        if (selected.isEmpty())
            return {};
        item = selected.constFirst();
    }
    // The view row index is used directly as the list row, which holds because the view is a
    // prefix of the list in list order.
    const int position = indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
    return m_list.row(position);
}

} // namespace quillon::gui
