// The main window's showing and hiding.
#include "frame/frame_object.h"
#include "frame/main_window.h"

void CVykFrameDlg::ShowFrameWindow()
{
    show();
    if (m_frame) m_frame->OnWindowShown();
}

void CVykFrameDlg::HideFrameWindow()
{
    hide();
    if (m_frame) m_frame->OnWindowHidden();
}
