// CPleaseWaitDlg: the small box "Please wait while VYK Velm exits" (template 165) that the main window shows,
// modeless, without a parent and centred, while it tears itself down. UI thread only.
#pragma once

#include <QDialog>

class CPleaseWaitDlg final : public QDialog {
public:
    CPleaseWaitDlg();
    // Centres the box on the screen, shows it and paints it at once.
    void ShowCentred();
};
