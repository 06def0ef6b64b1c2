// CSystemInfoDlg: the "System Information" dialog (template 167): the report's lines as items and
// descriptions in a two-column list, OK, and "&Copy", which puts every row on the clipboard as
// "item\tdescription\r\n"; a refused copy shows box IDS_CLIPBOARD_FAILED.
//
// Thread rule: UI thread only.
#pragma once

#include "platform/com/variant.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QTreeWidget;

namespace platform::ui {
class DialogForm;
}

enum SystemInfoItem : int {
    IDC_SYSTEM_INFO_LIST = 1026,
    IDC_SYSTEM_INFO_COPY = 1025,
};

// The code a refused copy is shown with: the clipboard could not be opened, in the frame's 0xE001 form.
inline constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;

class CSystemInfoDlg : public QDialog {
public:
    // Puts a text on the clipboard; false when the clipboard refused it.
    using ClipboardWriter = std::function<bool(const QString& text)>;

    explicit CSystemInfoDlg(QWidget* parent);

    // Splits each line at its first tab into an item and a description (tabs, blanks and line feeds removed
    // at its end); a line without a tab is an item with an empty description.
    void SetReport(const platform::SafeArray& lines);
    void SetReport(const QStringList& lines);
    const QStringList& Items() const { return m_items; }
    const QStringList& Descriptions() const { return m_descriptions; }

    // The rows as the clipboard gets them.
    QString CopyText() const;
    // "&Copy".
    void OnCopy();
    void SetClipboardWriter(ClipboardWriter writer) { m_writeClipboard = std::move(writer); }

    int DoModal();
    QTreeWidget* List() const { return m_list; }
    platform::ui::DialogForm* Form() const { return m_form; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FillList();

    platform::ui::DialogForm* m_form = nullptr;
    QTreeWidget* m_list = nullptr;
    QStringList m_items;
    QStringList m_descriptions;
    ClipboardWriter m_writeClipboard;
    bool m_filled = false;
};
