// A page shown in the suite's property frame ("VYK.PropertyFrame", its library registered) without buttons,
// as the page tests look at it. Hidden when it ends.
//
// Thread rule: the UI thread, as the frame. Header only: link vyk_interfaces and vyk_platform_com.
#pragma once

#include "interfaces/vyk_dialogs.h"
#include "platform/com/activation.h"
#include "platform/com/hresult.h"

class ButtonlessPageFrame {
public:
    ButtonlessPageFrame() = default;
    ButtonlessPageFrame(const ButtonlessPageFrame&) = delete;
    ButtonlessPageFrame& operator=(const ButtonlessPageFrame&) = delete;
    ~ButtonlessPageFrame() { hide(); }

    // Makes the frame with `page` (a property page, or an object that is one) as its only page, its buttons
    // hidden; the first failure.
    HRESULT make(IUnknown* page)
    {
        RETURN_IF_FAILED(platform::createInstance(QStringLiteral("VYK.PropertyFrame"), m_frame));
        RETURN_IF_FAILED(m_frame->AddPage(page));
        RETURN_IF_FAILED(m_frame->put_ShowButton(VYK_FRAME_BUTTON_ALL, FALSE));
        return m_frame->QueryInterface(IID_IVYKDialog, m_dialog.putVoid());
    }
    // Shows the frame made (modeless).
    HRESULT show() { return m_dialog ? m_dialog->Show() : E_UNEXPECTED; }
    // Makes the frame with `page` and shows it.
    HRESULT show(IUnknown* page)
    {
        RETURN_IF_FAILED(make(page));
        return show();
    }
    // The frame's return code: 1 after OK, 2 after Cancel; 0 while it runs.
    LONG returnCode() const
    {
        LONG code = 0;
        return m_dialog && SUCCEEDED(m_dialog->get_ReturnCode(&code)) ? code : 0;
    }
    void hide()
    {
        if (m_dialog) m_dialog->Hide();
        m_dialog.reset();
        m_frame.reset();
    }

private:
    ComPtr<IVYKPropertyFrame> m_frame;
    ComPtr<IVYKDialog> m_dialog;
};
