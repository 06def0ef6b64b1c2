// CAboutDlg: the About box (template 100): the logo (IDB_FRAME_LOGO), the product's name, the maker's web
// link (IDC_ABOUT_WEB_LINK), the licence notice with its picture (IDB_ABOUT_LICENCE) and link
// (IDC_ABOUT_LICENCE_LINK), the support telephone line, and "&System Info ..." for the system information
// report. A Ctrl+Shift double-click on the logo arms the credits: the next OK hides the box's contents and
// rolls the credits until the box is closed.
//
// The values "VYK Web Site", "Product Name" and "Support Phone Number" come from the machine key of the
// settings (through "VYK.RegistryBag"), each with its default.
//
// Thread rule: UI thread only.
#pragma once

#include "platform/com/variant.h"

#include <QDialog>

#include <functional>

class CCreditsCtrl;
class CHyperLink;
class CSystemInfoDlg;
class QEventLoop;

namespace platform::ui {
class DialogForm;
}

enum AboutItem : int {
    IDC_ABOUT_SYSTEM_INFO = 1027,
    IDC_ABOUT_LOGO = 1017,
    IDC_ABOUT_PRODUCT = 1003,
    IDC_ABOUT_NOTICE = 1004,
    IDC_ABOUT_WEB_LINK = 1030,
    IDC_ABOUT_LINE = 1020,
    IDC_ABOUT_LICENCE_PICTURE = 1039,
    IDC_ABOUT_LICENCE_NOTICE = 1040,
    IDC_ABOUT_LICENCE_LINK = 1037,
    IDC_ABOUT_SUPPORT = 1006,
    IDC_ABOUT_CREDITS = 1031,
};

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// The built-in web addresses and the default product name.
inline constexpr const char* DefaultVykWebSite = "https://www.vyk.example/";
// The licence of the suite (LICENSE) and the libraries it uses with theirs (THIRD-PARTY-NOTICES.md).
inline constexpr const char* LicenceWebPage = "https://www.gnu.org/licenses/gpl-3.0.html";
inline constexpr const char* LicenceNotice =
    "VYK Velm is free software under the GNU General Public License, version 3 or later (LICENSE).  It "
    "uses Qt 6 (LGPL-3.0), libmpg123 (LGPL-2.1), FAAD2 (GPL-2.0-or-later), the ALSA library (LGPL-2.1), "
    "zlib (Zlib licence), libxcb and Xlib (MIT) and runs xorriso (GPL-3.0) for discs; their notices are in "
    "THIRD-PARTY-NOTICES.md.";

// "Version 2.0 - Build 0" of the build's version and the copyright line: the About box's notice.
QString AboutVersionNotice();
inline constexpr const char* DefaultProductName = "VYK Velm 2";

class CAboutDlg final : public QDialog {
public:
    // Gives the whole system information report (the main window's CollectSystemInfo).
    using ReportSource = std::function<HRESULT(Variant* report)>;
    // Runs the system information dialog (modally by default).
    using SystemInfoRunner = std::function<void(CSystemInfoDlg& dialog)>;

    CAboutDlg(QWidget* parent, ReportSource report);
    ~CAboutDlg() override;

    // Runs the box: IDOK or IDCANCEL.
    int DoModal();

    // ---- what the box does on its buttons and gesture
    void OnOK();
    void OnSystemInfo();
    bool CreditsArmed() const { return m_creditsArmed; }
    bool CreditsRolling() const { return m_creditsLoop != nullptr; }

    QString ProductName() const { return m_productName; }
    QString SupportLine() const { return m_supportLine; }
    platform::ui::DialogForm* Form() const { return m_form; }
    CHyperLink* WebLink() const;
    CHyperLink* LicenceLink() const;
    CCreditsCtrl* Credits() const;
    void SetSystemInfoRunner(SystemInfoRunner runner) { m_runSystemInfo = std::move(runner); }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void OnInitDialog();
    void ReadSettings(QString& webSite, QString& phone);
    void RollCredits();

    platform::ui::DialogForm* m_form = nullptr;
    ReportSource m_report;
    SystemInfoRunner m_runSystemInfo;
    QString m_productName;
    QString m_supportLine;
    bool m_creditsArmed = false;
    QEventLoop* m_creditsLoop = nullptr;
};
