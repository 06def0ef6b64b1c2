// The test page library VykTestPages: property pages on the page base of platform/ui, registered as classes
// so that a frame creates them by CLSID. Each page edits the integer property "Value" of its first object in
// edit 100, has a push button 1 ("Open") and reports what happened to it through IVykTestPage; tests set its
// priority, Apply result, system information lines, Enter command and persistence result there.
//
// Pages A to D behave alike (120 x 60 dialog units); "refuses objects" fails SetObjects, "refuses site" fails
// a non-null SetPageSite, and the large page (250 x 110 units) is larger than a frame's page area. The pages'
// help file is "playback.hlp", context 4711.
//
// Thread rule: the UI thread, a single-threaded apartment, as every page.
#pragma once

#include "platform/com/unknown.h"

#include <QStringList>

#include <optional>

class QWidget;

inline constexpr CLSID CLSID_TestPageA = makeGuid("{3B4F9E21-6C0D-4A57-8E12-5D7A9C0B1E01}");
inline constexpr CLSID CLSID_TestPageB = makeGuid("{3B4F9E21-6C0D-4A57-8E12-5D7A9C0B1E02}");
inline constexpr CLSID CLSID_TestPageC = makeGuid("{3B4F9E21-6C0D-4A57-8E12-5D7A9C0B1E03}");
inline constexpr CLSID CLSID_TestPageD = makeGuid("{3B4F9E21-6C0D-4A57-8E12-5D7A9C0B1E04}");
inline constexpr CLSID CLSID_TestPageRefusesObjects = makeGuid("{3B4F9E21-6C0D-4A57-8E12-5D7A9C0B1E05}");
inline constexpr CLSID CLSID_TestPageRefusesSite = makeGuid("{3B4F9E21-6C0D-4A57-8E12-5D7A9C0B1E06}");
inline constexpr CLSID CLSID_TestPageLarge = makeGuid("{3B4F9E21-6C0D-4A57-8E12-5D7A9C0B1E07}");

inline constexpr int testPageValueEdit = 100;
inline constexpr int testPageOpenButton = 1;
inline constexpr const char* testPageHelpFile = "playback.hlp";
inline constexpr unsigned testPageHelpContext = 4711;

struct IVykTestPage : IUnknown {
    VYK_DECLARE_IID("5E0C3A77-0B5E-4C1B-9F7A-2C6D8E4F1A90")

    // The page's place (IVYKPageOrder); none: get_Priority fails, so the page counts 0.
    virtual void setPriority(std::optional<SHORT> priority) = 0;
    // What Apply answers when the page is dirty (S_OK: the page's own Apply).
    virtual void setApplyResult(HRESULT result) = 0;
    // The page's system information lines; none: the page does not answer IVYKSystemInfo.
    virtual void setSystemInfo(std::optional<QStringList> lines) = 0;
    // The command Enter stands for on this page; none: the page does not want Enter.
    virtual void setEnterCommand(std::optional<int> command) = 0;
    // What IPersistPropertyBag Load and Save answer.
    virtual void setPersistResult(HRESULT result) = 0;
    // Whether the page opens its help itself (else its Help answers E_NOTIMPL and leaves it to the frame).
    virtual void setOwnHelp(bool own) = 0;

    // Marks the page dirty, as an edit would.
    virtual void markDirty() = 0;
    // Presses a frame button from the page's widget; false when no ancestor took it.
    virtual bool pressFrameButton(int button) = 0;
    // The page's widget while it is active, else null.
    virtual QWidget* widget() const = 0;

    // The calls the page received, in order: "SetObjects", "SetPageSite", "SetPageSite(null)", "Activate",
    // "Deactivate", "Apply", "Load", "Save", "Open" (a click of button 1).
    virtual QStringList calls() const = 0;
    virtual int count(const QString& call) const = 0;
};
