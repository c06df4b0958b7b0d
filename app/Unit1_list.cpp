// The main window Form1: the website list's commands, and what is dropped on the window.
#include "Unit1.h"

#include "dialogs.h"
#include "settings_rules.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QUrl>

int TForm1::RowCount() const {
    return sListView1->topLevelItemCount();
}

WebsiteEntry TForm1::Row(int index) const {
    const QTreeWidgetItem* item = sListView1->topLevelItem(index);
    if (!item)
        throw std::out_of_range("Listenindex überschreitet das Maximum (" + std::to_string(index) + ")");
    return {item->text(0), item->text(1), item->checkState(0) == Qt::Checked};
}

std::vector<WebsiteEntry> TForm1::Rows() const {
    std::vector<WebsiteEntry> rows;
    rows.reserve(RowCount());
    for (int i = 0; i < RowCount(); ++i) rows.push_back(Row(i));
    return rows;
}

void TForm1::AppendRow(const QString& url, const QString& picture) {
    auto* item = new QTreeWidgetItem({url, picture});
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
    item->setCheckState(0, Qt::Unchecked);
    sListView1->addTopLevelItem(item);
}

void TForm1::DeleteRow(QTreeWidgetItem* item) {
    sListView1Deletion(item);
    m_deletingRows = true;
    // Deleting the selected row selects no other row.
    if (item->isSelected()) sListView1->clearSelection();
    if (sListView1->currentItem() == item) sListView1->selectionModel()->clearCurrentIndex();
    delete item;
    m_deletingRows = false;
}

void TForm1::RemoveAllRows() {
    if (RowCount() == 0) return;
    for (int i = RowCount() - 1; i >= 0; --i) sListView1Deletion(sListView1->topLevelItem(i));
    // All rows at once: one reset of the list instead of one removal per row (quadratic on long lists).
    m_deletingRows = true;
    sListView1->clear();
    m_deletingRows = false;
    // The deletion notices counted each row before it went; the list is empty now.
    sListView1Change();
}

void TForm1::SetRowChecked(int index, bool checked) {
    if (QTreeWidgetItem* item = sListView1->topLevelItem(index))
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void TForm1::bt_addClick() {
    if (ed_url->text().isEmpty()) {
        m_dialogs->ShowNotice(QStringLiteral("Sie müssen eine URL eingeben"));
        ed_url->setFocus();
        return;
    }
    if (ed_pic->text().isEmpty()) {
        m_dialogs->ShowNotice(QStringLiteral("Sie müssen einen Bildnamen eingeben"));
        ed_pic->setFocus();
        return;
    }
    AppendRow(ed_url->text(), ed_pic->text());
    ed_url->clear();
    ed_pic->clear();
    ed_url->setFocus();
}

void TForm1::sListView1SelectItem(QTreeWidgetItem* item, bool /*selected*/) {
    if (!item || m_deletingRows) return;  // a row being deleted is not being selected
    ed_change_url->setText(item->text(0));
    ed_change_pic->setText(item->text(1));
    // A long address shows its start (scheme and host), not its end.
    ed_change_url->setCursorPosition(0);
    ed_change_pic->setCursorPosition(0);
    m_rowUnderEdit = item;
    m_rowUnderEditUrl = item->text(0);
    sBitBtn2->setEnabled(true);
}

void TForm1::sBitBtn2Click() {
    // A row deleted since its selection leaves nothing to write (the button is then disabled anyway).
    if (!m_rowUnderEdit) return;
    m_rowUnderEdit->setText(0, ed_change_url->text());
    m_rowUnderEdit->setText(1, ed_change_pic->text());
    if (!sListView1->selectedItems().isEmpty()) sListView1->clearSelection();
    ed_change_url->clear();
    ed_change_pic->clear();
    sBitBtn2->setEnabled(false);
    m_dialogs->ShowNotice(QStringLiteral("Eintrag geändert"));
}

// Checking, unchecking and deleting act on the rows the list shows: with the filter on "Alle Einträge"
// (always, unless a run has marked the rows) that is every row; rows the filter hides are never touched.
void TForm1::sSpeedButton3Click() {
    for (QTreeWidgetItem* item : ShownRows()) item->setCheckState(0, Qt::Checked);
}

void TForm1::sSpeedButton4Click() {
    for (QTreeWidgetItem* item : ShownRows()) item->setCheckState(0, Qt::Unchecked);
}

void TForm1::sSpeedButton5Click() {
    if (!m_dialogs->AskYesNo(QStringLiteral("Möchten Sie wirklich alle markierten Einträge löschen ?")))
        return;
    // Taken before the first deletion: the list's change takes the results away, and the filter with them.
    const std::vector<QTreeWidgetItem*> shown = ShownRows();
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
        if ((*it)->checkState(0) == Qt::Checked) DeleteRow(*it);
    m_dialogs->ShowNotice(QStringLiteral("Alle markierten Einträge gelöscht"));
    lb_anzahl->setText(QString::number(RowCount()));
}

void TForm1::sListView1Edited(QTreeWidgetItem* item, int column) {
    // A URL edited in place in the row under edit is the URL that "Eintrag ändern" writes back.
    // Only a changed URL is taken: a check mark or a result set on the row keeps what is typed in the field.
    if (item && item == m_rowUnderEdit && column == 0 && item->text(0) != m_rowUnderEditUrl) {
        m_rowUnderEditUrl = item->text(0);
        ed_change_url->setText(m_rowUnderEditUrl);
    }
    sListView1Change();
}

void TForm1::sListView1Change() {
    lb_anzahl->setText(QString::number(RowCount()));
}

void TForm1::sListView1Deletion(QTreeWidgetItem* item) {
    lb_anzahl->setText(QString::number(RowCount()));  // the row is still counted here
    if (item == m_rowUnderEdit) {
        m_rowUnderEdit = nullptr;
        ed_change_url->clear();
        ed_change_pic->clear();
        sBitBtn2->setEnabled(false);
    }
}

// --- Drop -----------------------------------------------------------------------------------------------

namespace {

// What a drop on the window would do: import a list file, or offer a web page's address for a new row.
struct DroppedItem {
    QString listFile;
    QString url;
};

DroppedItem WhatIsDropped(const QMimeData* mime) {
    QUrl url;
    if (mime->hasUrls() && !mime->urls().isEmpty())
        url = mime->urls().first();
    else if (mime->hasText())
        url = QUrl(mime->text().trimmed().section(u'\n', 0, 0).trimmed());
    if (url.isLocalFile()) {
        // A list file by its name only: pictures, folders and other files dropped by mistake import nothing.
        const QFileInfo file(url.toLocalFile());
        const QString suffix = file.suffix().toLower();
        if (file.isFile() && (suffix == QLatin1String("csv") || suffix == QLatin1String("txt")))
            return {file.absoluteFilePath(), {}};
        return {};
    }
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        return {{}, url.toString()};
    return {};
}

}  // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    const DroppedItem item = WhatIsDropped(event->mimeData());
    if (!m_running && (!item.listFile.isEmpty() || !item.url.isEmpty())) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    const DroppedItem item = WhatIsDropped(event->mimeData());
    if (m_running || (item.listFile.isEmpty() && item.url.isEmpty())) return;
    event->acceptProposedAction();
    if (!item.listFile.isEmpty()) {
        Guarded([&] { ImportListFile(item.listFile); });
        return;
    }
    ed_url->setText(item.url);
    ed_pic->setText(PictureNameForUrl(item.url));
    ed_pic->setFocus();
    ed_pic->selectAll();
}
