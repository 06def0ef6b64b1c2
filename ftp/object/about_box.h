// The FTP object's About box (template 103, "About VYK FTP control"): icon 201, the library's name and file
// version, and OK. Modal over the thread's active window; OK or Escape ends it.
//
// Thread rule: the GUI thread while it is a single-threaded apartment; elsewhere (an object of a worker
// thread, or one living in the host apartment for such threads) nothing is shown.
#pragma once

#include "platform/com/unknown.h"
#include "platform/ui/dialog_template.h"

#include <QDialog>

namespace ftp {

inline constexpr int IDD_FTP_ABOUT = 103;
inline constexpr int IDI_FTP_ABOUT = 201;
inline constexpr int IDC_ABOUT_ICON = 1000;
inline constexpr int IDC_ABOUT_VERSION = 1001;
inline constexpr int IDC_ABOUT_OK = 1;

// Template 103.
const platform::ui::DialogTemplate& AboutBoxTemplate();

class CAboutBox final : public QDialog {
public:
    CAboutBox(QWidget* owner, const QString& version);
};

// Runs the About box and gives S_OK when it ends; off the GUI thread's single-threaded apartment
// RPC_E_WRONG_THREAD with error info from `source`.
HRESULT RunAboutBox(const QString& source, const QString& version);

} // namespace ftp
