// Opening a shortcut file (a ".vyk" file bag) into the player panel: the smallest form the requests need,
// until the frame's settings part brings the whole of it.
#include "frame/frame_object.h"
#include "frame/frame_window.h"
#include "interfaces/vyk_bag.h"
#include "platform/com/activation.h"
#include "platform/com/persistence.h"

#include <QFileInfo>

HRESULT CVykFrameDlg::OpenShortcutFile(const QString& path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return m_frame ? m_frame->Error(VYK_E_FRAME_FILE_NOT_FOUND) : VYK_E_FRAME_FILE_NOT_FOUND;
    // Only the file's own name counts: a folder named "x.vyk" makes no shortcut of what it holds.
    if (!file.fileName().endsWith(QStringLiteral(".vyk"), Qt::CaseInsensitive))
        return m_frame ? m_frame->Error(VYK_E_FRAME_NOT_VYK_FILE, UINT(IDS_FRAME_NOT_VYK_FILE))
                       : VYK_E_FRAME_NOT_VYK_FILE;
    ComPtr<IVYKFileBag> fileBag;
    ComPtr<IPropertyBag> bag;
    ComPtr<IPersistPropertyBag> persist;
    HRESULT hr = platform::createInstance(QStringLiteral("VYK.FileBag"), fileBag);
    if (SUCCEEDED(hr)) hr = fileBag->QueryInterface(IPropertyBag::iid, bag.putVoid());
    if (SUCCEEDED(hr)) hr = fileBag->put_File(file.absoluteFilePath());
    if (FAILED(hr)) return m_frame ? m_frame->ErrorFromObject(hr, fileBag.get()) : hr;
    if (m_shownPanel != &m_player) SwitchPanels();
    IUnknown* panel = m_player.control();
    hr = panel ? panel->QueryInterface(IPersistPropertyBag::iid, persist.putVoid()) : E_FAIL;
    if (SUCCEEDED(hr)) hr = persist->Load(bag.get(), nullptr);
    // A shortcut that did not load is no success for the caller.
    if (FAILED(hr) && m_frame) m_frame->ImportError(hr, panel);
    return hr;
}
