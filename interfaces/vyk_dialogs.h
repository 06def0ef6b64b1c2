// The interfaces of the dialogs library VykDialogs (type library VykDialogsLib): the dialog and property
// frame (IVYKDialog, IVYKPropertyFrame), the audio manager (DVYKAudioManager, IVYKBrowseAudio,
// IVYKSearchPaths), the audio saver (DVYKAudioSaver, IVYKAudioSaver) and what the savers implement
// (IVYKSaveAudio, the events _DVYKSaveEvents); the library's classes and the component categories of browser
// pages and savers; with their identifiers, dispids and dispatch member tables. IVYKPageOrder, which pages
// implement, is in vyk_services.h.
//
// Window handles passed as `long` are the numbers of platform/ui/window_handles.h; 0 is no window.
#pragma once

#include "interfaces/vyk_categories.h"
#include "platform/com/dispatch.h"
#include "platform/com/persistence.h"

// ---- the library, its classes and the categories

inline constexpr GUID LIBID_VykDialogsLib = makeGuid("F5902E8A-8750-11D3-A454-00104B116793");

inline constexpr CLSID CLSID_PropertyFrame = makeGuid("69B497DC-D4F0-11D2-A418-00104B116793");
inline constexpr CLSID CLSID_AudioManager = makeGuid("F80B37A8-82A4-11D3-A454-00104B116793");
inline constexpr CLSID CLSID_AudioSaver = makeGuid("F5902EA0-8750-11D3-A454-00104B116793");
inline constexpr CLSID CLSID_PathsPage = makeGuid("AE2D2553-8CCD-11D3-A457-00104B116793");

// ---- the frame

// A dialog that its caller positions, sizes and runs, modal or modeless. Slots 7 to 26.
struct IVYKDialog : IDispatch {
    VYK_DECLARE_IID("69B497DE-D4F0-11D2-A418-00104B116793")
    using BaseInterface = IDispatch;

    virtual HRESULT get_Visible(LONG* pVal) = 0;
    virtual HRESULT put_Visible(LONG newVal) = 0;
    // The owner window (a window number); put is refused while the dialog's window exists.
    virtual HRESULT get_Parent(LONG* pVal) = 0;
    virtual HRESULT put_Parent(LONG newVal) = 0;
    virtual HRESULT get_Width(SHORT* pVal) = 0;
    virtual HRESULT put_Width(SHORT newVal) = 0;
    virtual HRESULT get_Height(SHORT* pVal) = 0;
    virtual HRESULT put_Height(SHORT newVal) = 0;
    // The position relative to the owner; 0,0 centres the dialog on its owner.
    virtual HRESULT get_PositionX(SHORT* pVal) = 0;
    virtual HRESULT put_PositionX(SHORT newVal) = 0;
    virtual HRESULT get_PositionY(SHORT* pVal) = 0;
    virtual HRESULT put_PositionY(SHORT newVal) = 0;
    virtual HRESULT get_Title(QString* pVal) = 0;
    virtual HRESULT put_Title(const QString& newVal) = 0;
    // How the last run ended: 1 OK, 2 Cancel; E_UNEXPECTED while the window exists.
    virtual HRESULT get_ReturnCode(LONG* pVal) = 0;
    virtual HRESULT Show() = 0;
    virtual HRESULT Hide() = 0;
    virtual HRESULT Move(SHORT x, SHORT y) = 0;
    virtual HRESULT Resize(SHORT Width, SHORT Height) = 0;
    virtual HRESULT DoModal(LONG hwndParent, SHORT x, SHORT y, const QString& Title, LONG* pReturnCode) = 0;
};

// Frame buttons by number, as pages press them (PressFrameButtonEvent) and ShowButton names them; 0 to 2
// have no control in the property frame.
inline constexpr SHORT VYK_FRAME_BUTTON_BACK = 0;
inline constexpr SHORT VYK_FRAME_BUTTON_NEXT = 1;
inline constexpr SHORT VYK_FRAME_BUTTON_FINISH = 2;
inline constexpr SHORT VYK_FRAME_BUTTON_OK = 3;
inline constexpr SHORT VYK_FRAME_BUTTON_APPLY = 4;
inline constexpr SHORT VYK_FRAME_BUTTON_CANCEL = 5;
inline constexpr SHORT VYK_FRAME_BUTTON_HELP = 6;
inline constexpr SHORT VYK_FRAME_BUTTON_ALL = -1; // ShowButton only: every button

// The pages of a property frame (IUnknown-based). Slots 3 to 12.
struct IVYKPropertyFrame : IUnknown {
    VYK_DECLARE_IID("F5902E99-8750-11D3-A454-00104B116793")

    // Adds the pages the object names (ISpecifyPropertyPages), each given that object.
    virtual HRESULT AddPagesForObject(IUnknown* pUnk) = 0;
    // Adds pages by CLSID, each given the nObjects objects (none when nObjects is 0).
    virtual HRESULT AddPages(CAUUID pages, LONG nObjects, IUnknown** ppUnk) = 0;
    virtual HRESULT GetActivePage(IUnknown** ppUnk) = 0;
    // The CLSID of the current page; put selects the page with that CLSID (page 0 when none has it).
    virtual HRESULT get_ActiveTab(CLSID* pVal) = 0;
    virtual HRESULT put_ActiveTab(REFCLSID newVal) = 0;
    // Whether a button (VYK_FRAME_BUTTON_*) is shown.
    virtual HRESULT get_ShowButton(SHORT Button, LONG* pbVisible) = 0;
    virtual HRESULT put_ShowButton(SHORT Button, LONG bVisible) = 0;
    virtual HRESULT get_NumPages(SHORT* pVal) = 0;
    virtual HRESULT GetPage(SHORT Index, IUnknown** ppUnk) = 0;
    // Adds a page object the caller made.
    virtual HRESULT AddPage(IUnknown* pUnk) = 0;
};

// ---- savers

// A saver: saves the audio it was given (IVYKSpecifyAudio) to Path and Location, on a worker, reporting
// through _DVYKSaveEvents. Slots 7 to 13. A destination the saver cannot save to is refused with a failure
// whose low word is VYK_UNSUPPORTED_PROTOCOL (0x6002).
struct IVYKSaveAudio : IDispatch {
    VYK_DECLARE_IID("F5902EA1-8750-11D3-A454-00104B116793")
    using BaseInterface = IDispatch;

    virtual HRESULT put_Path(const QString& newVal) = 0;
    virtual HRESULT get_Path(QString* pVal) = 0;
    virtual HRESULT put_Location(const QString& newVal) = 0;
    virtual HRESULT get_Location(QString* pVal) = 0;
    virtual HRESULT Save() = 0;
    virtual HRESULT Stop() = 0;
    // Percent done of the running save.
    virtual HRESULT get_Progress(SHORT* pVal) = 0;
};

// The events of a save (a dispinterface: sinks receive Invoke calls only). Every save that started ends with
// exactly one SaveComplete or SaveAborted; SaveError comes just before it when the save failed.
struct _DVYKSaveEvents : IDispatch {
    VYK_DECLARE_IID("57DD3BFA-8A7A-11D3-A457-00104B116793")
    using BaseInterface = IDispatch;
};

// ---- the audio manager

// The browse dialog of the audio manager. Slot 7.
struct IVYKBrowseAudio : IDispatch {
    VYK_DECLARE_IID("F5902E9D-8750-11D3-A454-00104B116793")
    using BaseInterface = IDispatch;

    // Shows the browse frame; the audio the user chose, opened.
    virtual HRESULT BrowseAudio(LONG hWnd, SHORT x, SHORT y, const QString& Title, IDispatch** ppAudio) = 0;
};

// The folders searched for audio that is not where its description says. Slots 7 to 15.
struct IVYKSearchPaths : IDispatch {
    VYK_DECLARE_IID("AE2D2552-8CCD-11D3-A457-00104B116793")
    using BaseInterface = IDispatch;

    // An IEnumVARIANT over the paths (VT_BSTR items).
    virtual HRESULT get__NewEnum(IUnknown** ppUnk) = 0;
    // The path at a 0-based index (converted to a 16-bit integer).
    virtual HRESULT get_Item(const Variant& Index, QString* Path) = 0;
    virtual HRESULT get_Count(LONG* pVal) = 0;
    virtual HRESULT Append(const QString& Path) = 0;
    virtual HRESULT Insert(SHORT Index, const QString& Path) = 0;
    // Removes every entry equal to Path without regard to case.
    virtual HRESULT Remove(const QString& Path) = 0;
    virtual HRESULT Clear() = 0;
    virtual HRESULT Load() = 0;
    virtual HRESULT Save() = 0;
};

// The default interface of the audio manager; its operations are those of IVYKSpecifyAudio (Audio),
// IVYKAudio (Path, Location, Date), IVYKSearchPaths (_NewEnum) and IVYKBrowseAudio.
struct DVYKAudioManager : IDispatch {
    VYK_DECLARE_IID("6585C367-90BC-11D3-A457-00104B116793")
    using BaseInterface = IDispatch;

    virtual HRESULT get__NewEnum(IUnknown** ppUnk) = 0;
    virtual HRESULT put_Audio(IDispatch* newVal) = 0;
    virtual HRESULT get_Audio(IDispatch** pVal) = 0;
    virtual HRESULT put_Path(const QString& newVal) = 0;
    virtual HRESULT get_Path(QString* pVal) = 0;
    virtual HRESULT put_Location(const QString& newVal) = 0;
    virtual HRESULT get_Location(QString* pVal) = 0;
    virtual HRESULT put_Date(DATE newVal) = 0;
    virtual HRESULT get_Date(DATE* pVal) = 0;
    virtual HRESULT BrowseAudio(LONG hWnd, SHORT x, SHORT y, const QString& Title, IDispatch** ppAudio) = 0;
};

// ---- the audio saver

// The save dialog of the audio saver. Slot 7.
struct IVYKAudioSaver : IDispatch {
    VYK_DECLARE_IID("F5902E9F-8750-11D3-A454-00104B116793")
    using BaseInterface = IDispatch;

    // Shows the savers' pages in a button-less frame; the pages do the saving.
    virtual HRESULT SaveAudio(LONG hWnd, SHORT x, SHORT y, const QString& Title, IDispatch* pAudio) = 0;
};

// The default interface of the audio saver; its operations are those of IVYKSpecifyAudio (Audio),
// IVYKSaveAudio, IVYKVolume and IVYKAudioSaver, and SaveAsShortcut.
struct DVYKAudioSaver : IDispatch {
    VYK_DECLARE_IID("6585C366-90BC-11D3-A457-00104B116793")
    using BaseInterface = IDispatch;

    virtual HRESULT put_Audio(IDispatch* newVal) = 0;
    virtual HRESULT get_Audio(IDispatch** pVal) = 0;
    virtual HRESULT put_Path(const QString& newVal) = 0;
    virtual HRESULT get_Path(QString* pVal) = 0;
    virtual HRESULT put_Location(const QString& newVal) = 0;
    virtual HRESULT get_Location(QString* pVal) = 0;
    virtual HRESULT get_MasterVolume(LONG* pVal) = 0;
    virtual HRESULT put_MasterVolume(LONG newVal) = 0;
    virtual HRESULT get_ChannelVolume(SHORT nChannel, LONG* pVal) = 0;
    virtual HRESULT put_ChannelVolume(SHORT nChannel, LONG newVal) = 0;
    virtual HRESULT Save() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT get_Progress(SHORT* pVal) = 0;
    virtual HRESULT SaveAudio(LONG hWnd, SHORT x, SHORT y, const QString& Title, IDispatch* pAudio) = 0;
    // Writes the audio's description as a shortcut file into the Path folder; the file's path.
    virtual HRESULT SaveAsShortcut(QString* pVal) = 0;
};

inline constexpr IID IID_IVYKDialog = IVYKDialog::iid;
inline constexpr IID IID_IVYKPropertyFrame = IVYKPropertyFrame::iid;
inline constexpr IID IID_IVYKSaveAudio = IVYKSaveAudio::iid;
inline constexpr IID DIID__DVYKSaveEvents = _DVYKSaveEvents::iid;
inline constexpr IID IID_IVYKBrowseAudio = IVYKBrowseAudio::iid;
inline constexpr IID IID_IVYKSearchPaths = IVYKSearchPaths::iid;
inline constexpr IID IID_DVYKAudioManager = DVYKAudioManager::iid;
inline constexpr IID IID_IVYKAudioSaver = IVYKAudioSaver::iid;
inline constexpr IID IID_DVYKAudioSaver = DVYKAudioSaver::iid;

// ---- dispids
// An operation that several interfaces of one object reach has the same dispid in each, the one the
// object's default interface gives it.

inline constexpr DISPID DISPID_VYKDIALOG_VISIBLE = 2;
inline constexpr DISPID DISPID_VYKDIALOG_PARENT = 3;
inline constexpr DISPID DISPID_VYKDIALOG_WIDTH = 4;
inline constexpr DISPID DISPID_VYKDIALOG_HEIGHT = 5;
inline constexpr DISPID DISPID_VYKDIALOG_POSITIONX = 6;
inline constexpr DISPID DISPID_VYKDIALOG_POSITIONY = 7;
inline constexpr DISPID DISPID_VYKDIALOG_TITLE = 8;
inline constexpr DISPID DISPID_VYKDIALOG_RETURNCODE = 9;
inline constexpr DISPID DISPID_VYKDIALOG_SHOW = 20;
inline constexpr DISPID DISPID_VYKDIALOG_HIDE = 21;
inline constexpr DISPID DISPID_VYKDIALOG_MOVE = 22;
inline constexpr DISPID DISPID_VYKDIALOG_RESIZE = 23;
inline constexpr DISPID DISPID_VYKDIALOG_DOMODAL = 24;

inline constexpr DISPID DISPID_SAVEEVENTS_SAVESTARTED = 1;
inline constexpr DISPID DISPID_SAVEEVENTS_SAVEABORTED = 2;
inline constexpr DISPID DISPID_SAVEEVENTS_SAVECOMPLETE = 3;
inline constexpr DISPID DISPID_SAVEEVENTS_SAVEPROGRESS = 4; // short Percent
// long Error, BSTR Description, BSTR HelpFile, long HelpContext
inline constexpr DISPID DISPID_SAVEEVENTS_SAVEERROR = 5;

inline constexpr DISPID DISPID_VYKSEARCHPATHS_NEWENUM = DISPID_NEWENUM;
inline constexpr DISPID DISPID_VYKSEARCHPATHS_ITEM = 0;
inline constexpr DISPID DISPID_VYKSEARCHPATHS_COUNT = 1;
inline constexpr DISPID DISPID_VYKSEARCHPATHS_APPEND = 2;
inline constexpr DISPID DISPID_VYKSEARCHPATHS_INSERT = 3;
inline constexpr DISPID DISPID_VYKSEARCHPATHS_REMOVE = 4;
inline constexpr DISPID DISPID_VYKSEARCHPATHS_CLEAR = 5;
inline constexpr DISPID DISPID_VYKSEARCHPATHS_LOAD = 6;
inline constexpr DISPID DISPID_VYKSEARCHPATHS_SAVE = 7;

inline constexpr DISPID DISPID_AUDIOMANAGER_NEWENUM = DISPID_NEWENUM;
inline constexpr DISPID DISPID_AUDIOMANAGER_AUDIO = 1;
inline constexpr DISPID DISPID_AUDIOMANAGER_PATH = 2;
inline constexpr DISPID DISPID_AUDIOMANAGER_LOCATION = 3;
inline constexpr DISPID DISPID_AUDIOMANAGER_DATE = 4;
inline constexpr DISPID DISPID_AUDIOMANAGER_BROWSEAUDIO = 10;
inline constexpr DISPID DISPID_VYKBROWSEAUDIO_BROWSEAUDIO = DISPID_AUDIOMANAGER_BROWSEAUDIO;

inline constexpr DISPID DISPID_AUDIOSAVER_AUDIO = 1;
inline constexpr DISPID DISPID_AUDIOSAVER_PATH = 2;
inline constexpr DISPID DISPID_AUDIOSAVER_LOCATION = 3;
inline constexpr DISPID DISPID_AUDIOSAVER_MASTERVOLUME = 4;
inline constexpr DISPID DISPID_AUDIOSAVER_CHANNELVOLUME = 5;
inline constexpr DISPID DISPID_AUDIOSAVER_SAVE = 10;
inline constexpr DISPID DISPID_AUDIOSAVER_STOP = 11;
inline constexpr DISPID DISPID_AUDIOSAVER_PROGRESS = 12;
inline constexpr DISPID DISPID_AUDIOSAVER_SAVEAUDIO = 15;
inline constexpr DISPID DISPID_AUDIOSAVER_SAVEASSHORTCUT = 20;
inline constexpr DISPID DISPID_VYKAUDIOSAVER_SAVEAUDIO = DISPID_AUDIOSAVER_SAVEAUDIO;
inline constexpr DISPID DISPID_VYKSAVEAUDIO_PATH = DISPID_AUDIOSAVER_PATH;
inline constexpr DISPID DISPID_VYKSAVEAUDIO_LOCATION = DISPID_AUDIOSAVER_LOCATION;
inline constexpr DISPID DISPID_VYKSAVEAUDIO_SAVE = DISPID_AUDIOSAVER_SAVE;
inline constexpr DISPID DISPID_VYKSAVEAUDIO_STOP = DISPID_AUDIOSAVER_STOP;
inline constexpr DISPID DISPID_VYKSAVEAUDIO_PROGRESS = DISPID_AUDIOSAVER_PROGRESS;

// ---- member tables, for an implementation class Impl (the `self` its Invoke passes)

namespace vyk_dialogs_detail {

template <class Impl> platform::DispatchMember browseAudioMember()
{
    using platform::DispatchParam;
    return platform::dispatchMethod<&Impl::BrowseAudio>(
        "BrowseAudio", DISPID_AUDIOMANAGER_BROWSEAUDIO,
        {DispatchParam{VT_I4}, DispatchParam{VT_I2}, DispatchParam{VT_I2}, DispatchParam{VT_BSTR}},
        VT_DISPATCH);
}

template <class Impl> platform::DispatchMember saveAudioMember()
{
    using platform::DispatchParam;
    return platform::dispatchMethod<&Impl::SaveAudio>("SaveAudio", DISPID_AUDIOSAVER_SAVEAUDIO,
                                                      {DispatchParam{VT_I4}, DispatchParam{VT_I2},
                                                       DispatchParam{VT_I2}, DispatchParam{VT_BSTR},
                                                       DispatchParam{VT_DISPATCH}});
}

// Path, Location, Save, Stop and Progress, then `own`. Save() is taken by its signature: a saver's class
// also has IPersistPropertyBag::Save.
template <class Impl, class... Own> platform::DispatchTable saveAudioTable(Own... own)
{
    using platform::dispatchGet;
    using platform::dispatchMethod;
    using platform::dispatchPut;
    return platform::DispatchTable{
        dispatchPut<&Impl::put_Path>("Path", DISPID_VYKSAVEAUDIO_PATH, VT_BSTR),
        dispatchGet<&Impl::get_Path>("Path", DISPID_VYKSAVEAUDIO_PATH, VT_BSTR),
        dispatchPut<&Impl::put_Location>("Location", DISPID_VYKSAVEAUDIO_LOCATION, VT_BSTR),
        dispatchGet<&Impl::get_Location>("Location", DISPID_VYKSAVEAUDIO_LOCATION, VT_BSTR),
        dispatchMethod<static_cast<HRESULT (Impl::*)()>(&Impl::Save)>("Save", DISPID_VYKSAVEAUDIO_SAVE),
        dispatchMethod<&Impl::Stop>("Stop", DISPID_VYKSAVEAUDIO_STOP),
        dispatchGet<&Impl::get_Progress>("Progress", DISPID_VYKSAVEAUDIO_PROGRESS, VT_I2),
        std::move(own)...,
    };
}

} // namespace vyk_dialogs_detail

// The member table of IVYKDialog.
template <class Impl> const platform::DispatchTable& VYKDialogDispatchTable()
{
    using platform::dispatchGet;
    using platform::dispatchMethod;
    using platform::DispatchParam;
    using platform::dispatchPut;
    static const platform::DispatchTable table{
        dispatchGet<&Impl::get_Visible>("Visible", DISPID_VYKDIALOG_VISIBLE, VT_I4),
        dispatchPut<&Impl::put_Visible>("Visible", DISPID_VYKDIALOG_VISIBLE, VT_I4),
        dispatchGet<&Impl::get_Parent>("Parent", DISPID_VYKDIALOG_PARENT, VT_I4),
        dispatchPut<&Impl::put_Parent>("Parent", DISPID_VYKDIALOG_PARENT, VT_I4),
        dispatchGet<&Impl::get_Width>("Width", DISPID_VYKDIALOG_WIDTH, VT_I2),
        dispatchPut<&Impl::put_Width>("Width", DISPID_VYKDIALOG_WIDTH, VT_I2),
        dispatchGet<&Impl::get_Height>("Height", DISPID_VYKDIALOG_HEIGHT, VT_I2),
        dispatchPut<&Impl::put_Height>("Height", DISPID_VYKDIALOG_HEIGHT, VT_I2),
        dispatchGet<&Impl::get_PositionX>("PositionX", DISPID_VYKDIALOG_POSITIONX, VT_I2),
        dispatchPut<&Impl::put_PositionX>("PositionX", DISPID_VYKDIALOG_POSITIONX, VT_I2),
        dispatchGet<&Impl::get_PositionY>("PositionY", DISPID_VYKDIALOG_POSITIONY, VT_I2),
        dispatchPut<&Impl::put_PositionY>("PositionY", DISPID_VYKDIALOG_POSITIONY, VT_I2),
        dispatchGet<&Impl::get_Title>("Title", DISPID_VYKDIALOG_TITLE, VT_BSTR),
        dispatchPut<&Impl::put_Title>("Title", DISPID_VYKDIALOG_TITLE, VT_BSTR),
        dispatchGet<&Impl::get_ReturnCode>("ReturnCode", DISPID_VYKDIALOG_RETURNCODE, VT_I4),
        dispatchMethod<&Impl::Show>("Show", DISPID_VYKDIALOG_SHOW),
        dispatchMethod<&Impl::Hide>("Hide", DISPID_VYKDIALOG_HIDE),
        dispatchMethod<&Impl::Move>("Move", DISPID_VYKDIALOG_MOVE,
                                    {DispatchParam{VT_I2}, DispatchParam{VT_I2}}),
        dispatchMethod<&Impl::Resize>("Resize", DISPID_VYKDIALOG_RESIZE,
                                      {DispatchParam{VT_I2}, DispatchParam{VT_I2}}),
        dispatchMethod<&Impl::DoModal>(
            "DoModal", DISPID_VYKDIALOG_DOMODAL,
            {DispatchParam{VT_I4}, DispatchParam{VT_I2}, DispatchParam{VT_I2}, DispatchParam{VT_BSTR}},
            VT_I4),
    };
    return table;
}

// The member table of IVYKSaveAudio.
template <class Impl> const platform::DispatchTable& VYKSaveAudioDispatchTable()
{
    static const platform::DispatchTable table = vyk_dialogs_detail::saveAudioTable<Impl>();
    return table;
}

// The member table of _DVYKSaveEvents for a sink class Impl with the handlers
//     SaveStarted(), SaveAborted(), SaveComplete(), SaveProgress(SHORT percent),
//     SaveError(LONG error, const QString& description, const QString& helpFile, LONG helpContext).
template <class Impl> const platform::DispatchTable& DVYKSaveEventsDispatchTable()
{
    using platform::dispatchMethod;
    using platform::DispatchParam;
    static const platform::DispatchTable table{
        dispatchMethod<&Impl::SaveStarted>("SaveStarted", DISPID_SAVEEVENTS_SAVESTARTED),
        dispatchMethod<&Impl::SaveAborted>("SaveAborted", DISPID_SAVEEVENTS_SAVEABORTED),
        dispatchMethod<&Impl::SaveComplete>("SaveComplete", DISPID_SAVEEVENTS_SAVECOMPLETE),
        dispatchMethod<&Impl::SaveProgress>("SaveProgress", DISPID_SAVEEVENTS_SAVEPROGRESS,
                                            {DispatchParam{VT_I2}}),
        dispatchMethod<&Impl::SaveError>(
            "SaveError", DISPID_SAVEEVENTS_SAVEERROR,
            {DispatchParam{VT_I4}, DispatchParam{VT_BSTR}, DispatchParam{VT_BSTR}, DispatchParam{VT_I4}}),
    };
    return table;
}

// The member table of IVYKBrowseAudio.
template <class Impl> const platform::DispatchTable& VYKBrowseAudioDispatchTable()
{
    static const platform::DispatchTable table{vyk_dialogs_detail::browseAudioMember<Impl>()};
    return table;
}

// The member table of IVYKSearchPaths.
template <class Impl> const platform::DispatchTable& VYKSearchPathsDispatchTable()
{
    using platform::dispatchGet;
    using platform::dispatchMethod;
    using platform::DispatchParam;
    static const platform::DispatchTable table{
        dispatchGet<&Impl::get__NewEnum>("_NewEnum", DISPID_VYKSEARCHPATHS_NEWENUM, VT_UNKNOWN),
        dispatchGet<&Impl::get_Item>("Item", DISPID_VYKSEARCHPATHS_ITEM, VT_BSTR,
                                     {DispatchParam{VT_VARIANT}}),
        dispatchGet<&Impl::get_Count>("Count", DISPID_VYKSEARCHPATHS_COUNT, VT_I4),
        dispatchMethod<&Impl::Append>("Append", DISPID_VYKSEARCHPATHS_APPEND, {DispatchParam{VT_BSTR}}),
        dispatchMethod<&Impl::Insert>("Insert", DISPID_VYKSEARCHPATHS_INSERT,
                                      {DispatchParam{VT_I2}, DispatchParam{VT_BSTR}}),
        dispatchMethod<&Impl::Remove>("Remove", DISPID_VYKSEARCHPATHS_REMOVE, {DispatchParam{VT_BSTR}}),
        dispatchMethod<&Impl::Clear>("Clear", DISPID_VYKSEARCHPATHS_CLEAR),
        dispatchMethod<static_cast<HRESULT (Impl::*)()>(&Impl::Load)>("Load", DISPID_VYKSEARCHPATHS_LOAD),
        dispatchMethod<static_cast<HRESULT (Impl::*)()>(&Impl::Save)>("Save", DISPID_VYKSEARCHPATHS_SAVE),
    };
    return table;
}

// The member table of DVYKAudioManager.
template <class Impl> const platform::DispatchTable& DVYKAudioManagerDispatchTable()
{
    using platform::dispatchGet;
    using platform::dispatchPut;
    static const platform::DispatchTable table{
        dispatchGet<&Impl::get__NewEnum>("_NewEnum", DISPID_AUDIOMANAGER_NEWENUM, VT_UNKNOWN),
        dispatchPut<&Impl::put_Audio>("Audio", DISPID_AUDIOMANAGER_AUDIO, VT_DISPATCH),
        dispatchGet<&Impl::get_Audio>("Audio", DISPID_AUDIOMANAGER_AUDIO, VT_DISPATCH),
        dispatchPut<&Impl::put_Path>("Path", DISPID_AUDIOMANAGER_PATH, VT_BSTR),
        dispatchGet<&Impl::get_Path>("Path", DISPID_AUDIOMANAGER_PATH, VT_BSTR),
        dispatchPut<&Impl::put_Location>("Location", DISPID_AUDIOMANAGER_LOCATION, VT_BSTR),
        dispatchGet<&Impl::get_Location>("Location", DISPID_AUDIOMANAGER_LOCATION, VT_BSTR),
        dispatchPut<&Impl::put_Date>("Date", DISPID_AUDIOMANAGER_DATE, VT_DATE),
        dispatchGet<&Impl::get_Date>("Date", DISPID_AUDIOMANAGER_DATE, VT_DATE),
        vyk_dialogs_detail::browseAudioMember<Impl>(),
    };
    return table;
}

// The member table of IVYKAudioSaver.
template <class Impl> const platform::DispatchTable& VYKAudioSaverDispatchTable()
{
    static const platform::DispatchTable table{vyk_dialogs_detail::saveAudioMember<Impl>()};
    return table;
}

// The member table of DVYKAudioSaver.
template <class Impl> const platform::DispatchTable& DVYKAudioSaverDispatchTable()
{
    using platform::dispatchGet;
    using platform::dispatchMethod;
    using platform::DispatchParam;
    using platform::dispatchPut;
    static const platform::DispatchTable table = vyk_dialogs_detail::saveAudioTable<Impl>(
        dispatchPut<&Impl::put_Audio>("Audio", DISPID_AUDIOSAVER_AUDIO, VT_DISPATCH),
        dispatchGet<&Impl::get_Audio>("Audio", DISPID_AUDIOSAVER_AUDIO, VT_DISPATCH),
        dispatchGet<&Impl::get_MasterVolume>("MasterVolume", DISPID_AUDIOSAVER_MASTERVOLUME, VT_I4),
        dispatchPut<&Impl::put_MasterVolume>("MasterVolume", DISPID_AUDIOSAVER_MASTERVOLUME, VT_I4),
        dispatchGet<&Impl::get_ChannelVolume>("ChannelVolume", DISPID_AUDIOSAVER_CHANNELVOLUME, VT_I4,
                                              {DispatchParam{VT_I2}}),
        dispatchPut<&Impl::put_ChannelVolume>("ChannelVolume", DISPID_AUDIOSAVER_CHANNELVOLUME, VT_I4,
                                              {DispatchParam{VT_I2}}),
        vyk_dialogs_detail::saveAudioMember<Impl>(),
        dispatchMethod<&Impl::SaveAsShortcut>("SaveAsShortcut", DISPID_AUDIOSAVER_SAVEASSHORTCUT, {},
                                              VT_BSTR));
    return table;
}

// The library's export "CreatePropertyFrame": runs a modal property frame with the pages `pageClsids`, each
// given the objects; 0 when it ended with OK, 1 when it ended otherwise, else the failure.
using CreatePropertyFrameFunction = HRESULT (*)(LONG hwndParent, SHORT x, SHORT y, const char16_t* title,
                                                ULONG cObjects, IUnknown** objects, ULONG cPages,
                                                const CLSID* pageClsids);
