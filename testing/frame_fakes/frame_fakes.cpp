// The fake controls of frame_fakes.h: the scripts, the call log, and the library's classes.
#include "testing/frame_fakes/frame_fakes.h"

#include "platform/com/module_exports.h"
#include "testing/fake_components_internal.h"
#include "testing/frame_fakes/frame_fake_control.h"

#include <QKeySequence>

#include <mutex>

namespace frame_fakes {
namespace {

// Guards callLog; logCall, fakeCallLog and clearFakeCallLog each take it for every access.
std::mutex logMutex;
QStringList callLog;

} // namespace

namespace detail {

// One script per FakeKind, indexed by int(kind); registerFrameFakes pairs scripts[i] with the i-th
// entry of frameClasses, so both must follow the enum's order Player, Recorder, Quorrel.
FakeControlScript scripts[3];
// Zero-initialized, so a kind starts with no live point and fireFakeEvent answers E_FAIL for it.
platform::ConnectionPoint* livePoints[3] = {};

void setDefaultValues()
{
    // Only the player and the Quorrel client get values here; the recorder's values stay as its
    // script holds them, which is empty after resetFrameFakes.
    scripts[int(FakeKind::Player)].values = {
        {DISPID_PANEL_PATH, Variant(QString())},
        {DISPID_PANEL_LOCATION, Variant(QString())},
        {DISPID_PANEL_DATE, Variant::fromDate(0)},
        {DISPID_PANEL_RANGESTART, Variant::fromDate(0)},
        {DISPID_PANEL_RANGEEND, Variant::fromDate(0)},
        {DISPID_PANEL_PLAYTIME, Variant::fromDate(0)},
        {DISPID_PANEL_PLAYSPEED, Variant(1.0f)},
        {DISPID_PANEL_BROWSEIFAUDIONOTFOUND, Variant::fromBool(VARIANT_FALSE)},
        {DISPID_PANEL_PLAYONAUDIOLOAD, Variant::fromBool(VARIANT_TRUE)},
        {DISPID_PANEL_PLAYSTATE, Variant(std::int16_t(0))},
    };
    scripts[int(FakeKind::Quorrel)].values = {
        {DISPID_QUORREL_RANGESTART, Variant::fromDate(0)},
        {DISPID_QUORREL_RANGEEND, Variant::fromDate(0)},
        {DISPID_QUORREL_POSITION, Variant::fromDate(0)},
        {DISPID_QUORREL_PLAYSTATE, Variant(std::int32_t(0))},
        {DISPID_QUORREL_SPEED, Variant(1.0f)},
    };
}
// A program that loads the library by activation alone starts from these too.
[[maybe_unused]] const bool defaultValuesSet = (setDefaultValues(), true);

void logCall(const QString& entry)
{
    std::lock_guard lock(logMutex);
    callLog.append(entry);
}

// Gives the lower-case name of a kind, e.g. FakeKind::Recorder gives "recorder"; a value outside
// the three enumerators falls through to "?".
const char* kindName(FakeKind kind)
{
    switch (kind) {
    case FakeKind::Player:
        return "player";
    case FakeKind::Recorder:
        return "recorder";
    case FakeKind::Quorrel:
        return "quorrel";
    }
    return "?";
}

QString keyText(Qt::KeyboardModifiers modifiers, Qt::Key key)
{
    // PortableText spells the combination the same way under any locale: Ctrl with Qt::Key_Up
    // gives "Ctrl+Up", as in the call log's entries.
    return QKeySequence(QKeyCombination(modifiers, key)).toString(QKeySequence::PortableText);
}

} // namespace detail

using namespace detail;

namespace {

template <FakeKind K> platform::ModuleClass moduleClass(const char* progId)
{
    platform::ClassRegistration registration;
    registration.clsid = fakeClsid<K>();
    // The description reads e.g. "Fake quorrel" for FakeKind::Quorrel.
    registration.description = QStringLiteral("Fake ") + QString::fromLatin1(kindName(K));
    registration.progId = QString::fromLatin1(progId);
    return {&FakeControl<K>::createInstance, registration};
}

std::span<const platform::ModuleClass> frameClasses()
{
    // Built once on first use; the returned span points into this static array, so it stays valid,
    // and its order must match the FakeKind indexes of scripts.
    static const platform::ModuleClass classes[] = {
        moduleClass<FakeKind::Player>(VykPlayerPanelProgId),
        moduleClass<FakeKind::Recorder>(RecorderPanelProgId),
        moduleClass<FakeKind::Quorrel>(QuorrelClientProgId),
    };
    return classes;
}

} // namespace

HRESULT fireFakeEvent(FakeKind kind, DISPID dispid, std::vector<Variant> args)
{
    platform::ConnectionPoint* point = livePoints[int(kind)];
    if (!point) return E_FAIL;
    // Every sink of the live point gets the same arguments; their results are not looked at, so
    // S_OK comes back even when no sink is connected.
    for (const platform::ConnectionSink& sink : point->sinks())
        sink.invoke(dispid, args);
    return S_OK;
}

FakeControlScript& fakeScript(FakeKind kind)
{
    return scripts[int(kind)];
}

QStringList fakeCallLog()
{
    // Returns a copy taken under the lock, so later calls don't change the caller's list.
    std::lock_guard lock(logMutex);
    return callLog;
}

void clearFakeCallLog()
{
    std::lock_guard lock(logMutex);
    callLog.clear();
}

void resetFrameFakes()
{
    // Assigning a fresh script clears every field, its registered flag included, before
    // setDefaultValues puts back the starting values.
    for (FakeControlScript& script : scripts)
        script = FakeControlScript();
    setDefaultValues();
    clearFakeCallLog();
}

HRESULT registerFrameFakes()
{
    std::vector<platform::ModuleClass> wanted;
    const auto all = frameClasses();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (scripts[i].registered) wanted.push_back(all[i]);
    return platform::registerModuleClasses(wanted, platform::thisModulePath());
}

QString frameFakesPath()
{
    return platform::thisModulePath();
}

} // namespace frame_fakes

namespace fakes {

std::vector<platform::ModuleClass> frameFakeClasses()
{
    const auto classes = frame_fakes::frameClasses();
    return {classes.begin(), classes.end()};
}

} // namespace fakes
