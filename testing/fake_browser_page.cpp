// The fake browser page: a property page with an audio request that presses a frame button once it
// is shown.
#include "testing/fake_components.h"
#include "testing/fake_components_internal.h"

#include "interfaces/vyk_audio.h"
#include "interfaces/vyk_dialogs.h"
#include "interfaces/vyk_services.h"
#include "platform/com/variant.h"
#include "platform/ui/page_events.h"
#include "platform/ui/property_page.h"

#include <QTimer>

#include <mutex>

namespace fakes {

namespace {

// Process-wide state that every FakeBrowserPage reads and writes: the script the test sets and the
// calls the pages recorded, in order. Reads and writes of it go through pageLock(), except
// fakeBrowserPageScript(), which hands out the script by reference.
struct PageState {
    FakeBrowserPageScript script;
    std::vector<QString> calls;
};

// A function-local static, so the mutex exists on first use, whatever the order in which statics
// of other files are built.
std::mutex& pageLock()
{
    static std::mutex lock;
    return lock;
}

PageState& pageState()
{
    static PageState state;
    return state;
}

// Appends under the lock. fakeBrowserPageCalls() copies under the same lock, so a test never sees
// a half-written vector.
void recordPageCall(const QString& call)
{
    std::lock_guard lock(pageLock());
    pageState().calls.push_back(call);
}

// Returns a copy taken under the lock, so each getter works on the script as it stood at that
// moment.
FakeBrowserPageScript pageScript()
{
    std::lock_guard lock(pageLock());
    return pageState().script;
}

// The page is a property page whose primary dispatch is IVYKAudio, with IVYKSystemInfo answered
// through a secondary dispatch and its own table.
class FakeBrowserPage final
    : public platform::ComObject<FakeBrowserPage, platform::ui::PropertyPageBase,
                                 platform::DispatchImpl<FakeBrowserPage, IVYKAudio>,
                                 platform::SecondaryDispatch<FakeBrowserPage, IVYKSystemInfo,
                                                             &VYKSystemInfoDispatchTable<FakeBrowserPage>>> {
public:
    using Base = platform::ui::PropertyPageBase;
    static const platform::DispatchTable& dispatchTable() { return VYKAudioDispatchTable<FakeBrowserPage>(); }

    FakeBrowserPage()
    {
        // A fixed page description (MS Sans Serif at 8, size 100 by 40) and the title "Fake
        // Browser"; the class has no controls, so exchange() below has nothing to move.
        setPage({QString(), QStringLiteral("MS Sans Serif"), 8, QSize(100, 40), {}},
                QStringLiteral("Fake Browser"));
    }

    HRESULT Activate(QWidget* parent, const QRect* rect, BOOL modal) override
    {
        // Recorded before the base call, so "Activate" appears in the calls even when the base
        // activation fails.
        recordPageCall(QStringLiteral("Activate"));
        const HRESULT hr = Base::Activate(parent, rect, modal);
        if (SUCCEEDED(hr) && form()) {
            const SHORT button = pageScript().pressButton;
            // The button and beforePress are copied now, so script changes after Activate do not
            // touch a pending press. The zero-delay timer runs once the frame's event loop turns,
            // after Activate has returned. It is parented to form(), so it is dropped if the form
            // goes first.
            QTimer::singleShot(0, form(), [this, button, beforePress = pageScript().beforePress] {
                if (beforePress) beforePress();
                recordPageCall(QStringLiteral("Pressed"));
                platform::ui::pressFrameButton(form(), platform::ui::FrameButton(button));
            });
        }
        return hr;
    }

    // IVYKAudio: puts are recorded, gets answer the script.
    HRESULT put_Path(const QString& v) override { return record(QStringLiteral("Path=") + v); }
    HRESULT get_Path(QString* p) override { return text(pageScript().path, p); }
    HRESULT put_Location(const QString& v) override { return record(QStringLiteral("Location=") + v); }
    HRESULT get_Location(QString* p) override { return text(pageScript().location, p); }
    HRESULT put_Date(DATE v) override { return record(QStringLiteral("Date=%1").arg(v)); }
    HRESULT get_Date(DATE* p) override
    {
        // With no scripted date, 0 is still written to *p, but the answer is E_FAIL.
        if (!p) return E_POINTER;
        const auto date = pageScript().date;
        *p = date.value_or(0);
        return date ? S_OK : E_FAIL;
    }
    // Ranges are not supported: the gets fail and the puts answer E_NOTIMPL.
    HRESULT get_RangeStart(DATE*) override { return E_FAIL; }
    HRESULT put_RangeStart(DATE) override { return E_NOTIMPL; }
    HRESULT get_RangeEnd(DATE*) override { return E_FAIL; }
    HRESULT put_RangeEnd(DATE) override { return E_NOTIMPL; }

    HRESULT get_SystemInfo(Variant* p) override
    {
        if (!p) return E_POINTER;
        const auto lines = pageScript().systemInfo;
        // An unset optional answers E_NOTIMPL. An empty vector gives a zero-length BSTR array and
        // S_OK. Element i holds line i, so {"a", "b"} puts "a" at 0 and "b" at 1.
        if (!lines) return E_NOTIMPL;
        auto array = std::make_unique<platform::SafeArray>(VT_BSTR, ULONG(lines->size()));
        for (std::size_t i = 0; i < lines->size(); ++i)
            array->putElement(LONG(i), Variant((*lines)[i]));
        *p = Variant(std::move(array));
        return S_OK;
    }

protected:
    void exchange(platform::ui::PageExchange&) override {}

private:
    // The puts only record; they always succeed.
    static HRESULT record(const QString& call)
    {
        recordPageCall(call);
        return S_OK;
    }
    // Used by the gets: a null out pointer gives E_POINTER, otherwise the scripted string is
    // copied out.
    static HRESULT text(const QString& value, QString* p)
    {
        if (!p) return E_POINTER;
        *p = value;
        return S_OK;
    }
};

} // namespace

CLSID fakeBrowserPageClsid()
{
    // A fixed CLSID, so each call gives the same value, the one registered below.
    return makeGuid("0FA4E5C0-0000-4000-8000-0000000000C0");
}

FakeBrowserPageScript& fakeBrowserPageScript()
{
    // Takes no lock. Tests change the script through this reference while no page is active; the
    // pages read it through pageScript().
    return pageState().script;
}

std::vector<QString> fakeBrowserPageCalls()
{
    std::lock_guard lock(pageLock());
    return pageState().calls;
}

// Replaces the whole state: the default script and no recorded calls.
void resetFakeBrowserPages()
{
    std::lock_guard lock(pageLock());
    pageState() = PageState{};
}

std::vector<platform::ModuleClass> fakeBrowserPageClasses()
{
    // A single registration entry: the factory, the CLSID, a display name, versioned and
    // version-independent ProgIDs, the Apartment threading model and the browser page category.
    return {{&FakeBrowserPage::createInstance,
             {fakeBrowserPageClsid(),
              QStringLiteral("VYK Fake Browser Page"),
              QStringLiteral("VYK.FakeBrowserPage.1"),
              QStringLiteral("VYK.FakeBrowserPage"),
              QStringLiteral("Apartment"),
              true,
              {CATID_VYKAudioBrowserPage}}}};
}

} // namespace fakes
