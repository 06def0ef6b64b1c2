// The main window's showing and hiding, and its requests at the size the window needs until their own part
// replaces them: the requests "" and "-embedding".
#include "frame/frame_object.h"
#include "frame/frame_window.h"
#include "interfaces/vyk_panel.h"
#include "platform/com/persistence.h"
#include "platform/registry/registry_key.h"
#include "platform/ui/control_container.h"
#include "shared/errors/error_box.h"
#include "shared/errors/vyk_error_impl.h"
#include "shared/registration/registry_names.h"

#include <QRegularExpression>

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

HRESULT CVykFrameDlg::ProcessCommandLine(const QString& text, bool, bool* loaded)
{
    if (loaded) *loaded = false;
    QString request = text;
    request.replace(QChar(0xA0), u' ');
    if (request.trimmed().isEmpty()) return S_OK;
    static const QRegularExpression startWords(QStringLiteral("(^|\\s)(-embedding|\\?runwizard)(?=\\s|$)"),
                                               QRegularExpression::CaseInsensitiveOption);
    request.remove(startWords);
    if (request.trimmed().isEmpty()) return S_OK;
    return m_frame ? m_frame->Error(VYK_E_FRAME_LINK_INCOMPLETE) : VYK_E_FRAME_LINK_INCOMPLETE;
}
