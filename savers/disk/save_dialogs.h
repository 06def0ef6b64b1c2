// The save-to-disk page's dialogs, each laid out from its template: CProgressDlg (500, "Save Progress",
// modeless, with Cancel), CSaveAsDlg (203, "Save As", a location name with recent names offered) and
// CTextDlg (503, "Create Folder", one line of text checked by a validator). Their boxes are captioned with
// the module's string IDS_PRODUCT_CAPTION, else the program's file name: Save As with the stop icon, Create
// Folder with the warning icon (UI services).
//
// Thread rule: widgets, made and used on the UI thread (asserted where they are made).
#pragma once

#include "platform/ui/dialog_template.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;

namespace platform::ui {
class DialogForm;
}

inline constexpr int IDD_SAVE_PROGRESS = 500;
inline constexpr int IDC_PROGRESS_BAR = 1003;
inline constexpr int IDC_PROGRESS_PERCENT = 1004;
inline constexpr int IDD_SAVE_AS = 203;
inline constexpr int IDC_SAVE_AS_NAME = 202;
inline constexpr int IDD_TEXT = 503;
inline constexpr int IDC_TEXT_PROMPT = 1000;
inline constexpr int IDC_TEXT_EDIT = 1001;
inline constexpr int IDC_DIALOG_OK = 1;
inline constexpr int IDC_DIALOG_CANCEL = 2;

// Longest text the dialogs take from their items.
inline constexpr int VYK_DIALOG_TEXT_MAX = 260;

// The templates (dialog units; laid out after the disk browser's page, as no rectangles were given).
platform::ui::DialogTemplate SaveProgressTemplate();
platform::ui::DialogTemplate SaveAsTemplate();
platform::ui::DialogTemplate TextDialogTemplate();

// The caption of the dialogs' boxes: string IDS_PRODUCT_CAPTION, else the program's file name.
QString SaveDialogBoxCaption();

// The modeless "Save Progress" dialog. Cancel only sets the cancelled flag (and tells the owner through
// the callback): the owner ends the save and destroys the dialog.
class CProgressDlg : public QDialog {
public:
    explicit CProgressDlg(QWidget* owner);

    // Shows the dialog centred over its owner and paints it at once; false when it cannot be shown.
    bool Create();
    // The smaller value is the minimum, the larger the maximum.
    void SetRange(int a, int b);
    // Ignored outside the range; the percent text changes only when the whole percent does.
    void SetPos(int pos);
    bool IsCancelled() const { return m_cancelled; }
    // Called once when Cancel is pressed.
    void SetCancelHandler(std::function<void()> handler) { m_onCancel = std::move(handler); }

    QProgressBar* Bar() const { return m_bar; }
    QLabel* PercentText() const { return m_percent; }
    // Presses Cancel (the button's handler).
    void OnCancel();

protected:
    void reject() override { OnCancel(); }

private:
    platform::ui::DialogForm* m_form = nullptr;
    QProgressBar* m_bar = nullptr;
    QLabel* m_percent = nullptr;
    bool m_cancelled = false;
    int m_minimum = 0;
    int m_maximum = 100;
    int m_lastPercent = -1;
    std::function<void()> m_onCancel;
};

// The modal "Save As" dialog: a location name of at most 28 characters, typed or chosen from the recent
// names; a character that cannot be in a store name is refused as it is typed (box VYK_SAVE_AS_ILLEGAL_CHAR).
class CSaveAsDlg : public QDialog {
public:
    explicit CSaveAsDlg(QWidget* parent);

    // The recent names, offered in order; fills the list at once while the dialog exists.
    void SetNames(const std::vector<QString>& names);
    // Runs the dialog: IDC_DIALOG_OK after "&Save", IDC_DIALOG_CANCEL otherwise.
    int DoModal();
    // The chosen name, sanitised as a store name.
    const QString& Name() const { return m_name; }

    QComboBox* Combo() const { return m_combo; }
    // The combo box's text was edited by the user: refuses its first invalid character.
    void OnEditChange();
    // "&Save": keeps the sanitised text and closes with OK.
    void OnSave();

private:
    void FillNames();

    platform::ui::DialogForm* m_form = nullptr;
    QComboBox* m_combo = nullptr;
    std::vector<QString> m_names;
    QString m_name;
};

// The modal one-line text dialog ("Create Folder" by default): OK closes only when the validator accepts
// the text; a message it gives is shown in a warning box, and the dialog stays open.
class CTextDlg : public QDialog {
public:
    // Accepts the text, or refuses it with a message (empty: refuse silently).
    using Validator = std::function<bool(const QString& text, QString& message)>;

    CTextDlg(Validator validator, QWidget* parent);

    // Non-empty texts replace the template's caption, prompt and text.
    void SetTexts(const QString& title, const QString& prompt, const QString& text);
    int DoModal();
    const QString& Text() const { return m_text; }

    QLineEdit* Edit() const { return m_edit; }
    void OnOk();

private:
    platform::ui::DialogForm* m_form = nullptr;
    QLineEdit* m_edit = nullptr;
    Validator m_validator;
    QString m_text;
};
