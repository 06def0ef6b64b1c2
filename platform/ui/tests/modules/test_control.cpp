// The test control library. Its widget counts as a live object of the library until it is deleted (also
// when deleted later), and nothing here registers a metatype, so the library can be unloaded safely.
#include "platform/ui/tests/modules/test_control.h"

#include "platform/com/module_exports.h"
#include "platform/ui/control_hosting.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace {

// Bases are built in declared order and destroyed in reverse, so the QWidget part is torn down
// before the ModuleLiveObject part ends.
class TestControlWidget final : private platform::ui::ModuleLiveObject, public QWidget {
public:
    // StrongFocus lets both Tab and a click give the face the focus, so focusInEvent can reach the
    // site.
    explicit TestControlWidget(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }

    // Set by the control when the face is made. DestroyControlWindow clears it before the deferred
    // delete, so a late focus event calls nothing.
    std::function<void()> onFocus;

protected:
    // The whole rect is filled with the one face colour, at whatever size the current extent
    // gives.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(testControlFace)); }
    void focusInEvent(QFocusEvent* event) override
    {
        QWidget::focusInEvent(event);
        // The callback is tested first because it is empty once the control has destroyed its
        // window.
        if (onFocus) onFocus();
    }
};

class CVykTestControl final
    : public platform::ComObject<CVykTestControl, IVykControl,
                                 platform::DispatchImpl<CVykTestControl, IVykTestControl>> {
public:
    // Maps dispatch names and ids to members. SetCompact takes one VT_BOOL argument; the getters
    // return a VT_BSTR and two VT_I4 counts.
    static const platform::DispatchTable& dispatchTable()
    {
        static const platform::DispatchTable table{
            platform::dispatchMethod<&CVykTestControl::SetCompact>(
                "SetCompact", DISPID_TESTCONTROL_SETCOMPACT, {{VT_BOOL}}),
            platform::dispatchMethod<&CVykTestControl::MarkModified>("MarkModified",
                                                                     DISPID_TESTCONTROL_MARKMODIFIED),
            platform::dispatchGet<&CVykTestControl::get_DisplayName>("DisplayName",
                                                                     DISPID_TESTCONTROL_DISPLAYNAME, VT_BSTR),
            platform::dispatchGet<&CVykTestControl::get_Accelerators>("Accelerators",
                                                                      DISPID_TESTCONTROL_ACCELERATORS, VT_I4),
            platform::dispatchGet<&CVykTestControl::get_HotKeys>("HotKeys", DISPID_TESTCONTROL_HOTKEYS,
                                                                 VT_I4),
        };
        return table;
    }

    // The window goes first, and its callback is cleared while m_site is still set. Only after
    // that is the site dropped.
    void finalRelease()
    {
        DestroyControlWindow();
        m_site.reset();
    }

    HRESULT SetSite(IVykControlSite* site) override
    {
        m_site = site;
        return S_OK;
    }

    // The face is made only on the first call. Later calls reparent it only when the parent
    // differs. Every call places it at the rect's top-left with the control's own extent and
    // ignores the rect's size; for example, rect (10,10,400,200) when not compact gives geometry
    // (10,10,160,60).
    HRESULT CreateControlWindow(QWidget* parent, const QRect* rect, QWidget** window) override
    {
        if (!rect || !window) return E_POINTER;
        // Checked before anything is created, so a call on the wrong thread fails with no widget
        // made.
        RETURN_IF_FAILED(platform::ui::checkControlWindowThread(QString::fromLatin1(testControlProgId)));
        if (!m_window) {
            auto* face = new TestControlWidget(parent);
            // Captures a raw this. DestroyControlWindow empties the callback before the widget can
            // outlive that call.
            face->onFocus = [this] {
                if (m_site) m_site->OnFocusTaken();
            };
            m_window = face;
            // Read only when the face is first made. A later change of the ambient name is seen
            // only after the window is destroyed and made again.
            m_displayName = platform::ui::ambientDisplayName(m_site.get());
        } else if (m_window->parentWidget() != parent) {
            m_window->setParent(parent);
        }
        m_window->setGeometry(QRect(rect->topLeft(), extent()));
        *window = m_window;
        return S_OK;
    }

    // Returns S_FALSE when there is no window. The deferred delete keeps the widget alive until
    // control returns to the event loop. Clearing the QPointer at once makes the next
    // CreateControlWindow build a fresh face.
    HRESULT DestroyControlWindow() override
    {
        if (!m_window) return S_FALSE;
        static_cast<TestControlWidget*>(m_window.data())->onFocus = nullptr;
        m_window->hide();
        m_window->deleteLater();
        m_window.clear();
        return S_OK;
    }

    // The control keeps its own extent whatever is proposed.
    HRESULT SetExtent(const QSize* proposed, QSize* granted) override
    {
        // Both pointers are required, although the proposed size is never read.
        if (!proposed || !granted) return E_POINTER;
        *granted = extent();
        return S_OK;
    }
    HRESULT GetExtent(QSize* size) override
    {
        if (!size) return E_POINTER;
        *size = extent();
        return S_OK;
    }

    HRESULT TranslateAccelerator(QKeyEvent* key) override
    {
        // Only Ctrl+P exactly counts. Extra modifiers, another key or a null event return S_FALSE
        // and leave the counter unchanged.
        if (!key || key->key() != Qt::Key_P || key->modifiers() != Qt::ControlModifier) return S_FALSE;
        ++m_accelerators;
        return S_OK;
    }
    HRESULT OnHotKey(Qt::KeyboardModifiers modifiers, Qt::Key key) override
    {
        // Only an F9 with no modifiers counts, under the same rule as the accelerator.
        if (key != Qt::Key_F9 || modifiers != Qt::NoModifier) return S_FALSE;
        ++m_hotKeys;
        return S_OK;
    }

    HRESULT SetCompact(bool compact) override
    {
        m_compact = compact;
        // Resizes an existing face at once. The site's OnViewChanged result becomes this method's
        // result, and with no site the result is S_OK.
        if (m_window) m_window->resize(extent());
        return m_site ? m_site->OnViewChanged() : S_OK;
    }
    HRESULT MarkModified() override { return m_site ? m_site->OnModified() : S_OK; }
    HRESULT get_DisplayName(QString* name) override
    {
        if (!name) return E_POINTER;
        *name = m_displayName;
        return S_OK;
    }
    HRESULT get_Accelerators(std::int32_t* count) override
    {
        if (!count) return E_POINTER;
        *count = m_accelerators;
        return S_OK;
    }
    HRESULT get_HotKeys(std::int32_t* count) override
    {
        if (!count) return E_POINTER;
        *count = m_hotKeys;
        return S_OK;
    }

private:
    // The one source of size for CreateControlWindow, SetExtent, GetExtent and SetCompact.
    QSize extent() const { return m_compact ? testControlCompactExtent : testControlNormalExtent; }

    ComPtr<IVykControlSite> m_site;
    // A QPointer turns null if a parent deletes the widget, so the checks on m_window also cover a
    // face destroyed together with its parent window.
    QPointer<QWidget> m_window;
    QString m_displayName;
    bool m_compact = false;
    // Counters of handled keys, read back through get_Accelerators and get_HotKeys.
    std::int32_t m_accelerators = 0;
    std::int32_t m_hotKeys = 0;
};

platform::ClassRegistration controlRegistration()
{
    platform::ClassRegistration r;
    r.clsid = CLSID_VykTestControl;
    r.description = QString::fromLatin1("VYK test control");
    r.progId = QString::fromLatin1(testControlProgId);
    r.versionIndependentProgId = QString::fromLatin1(testControlIndependentProgId);
    r.threadingModel = QString::fromLatin1("Apartment");
    return r;
}

std::span<const platform::ModuleClass> moduleClasses()
{
    // A static array, so the span returned to the export macro stays valid for every call. It
    // holds one class.
    static const platform::ModuleClass classes[] = {
        {&CVykTestControl::createInstance, controlRegistration()}};
    return classes;
}

} // namespace

VYK_EXPORT_COMPONENT_MODULE(moduleClasses)
