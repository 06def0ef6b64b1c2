// The interfaces of the dialogs library VykDialogs (type library VykDialogsLib): the dialog and property
// frame (IVYKDialog, IVYKPropertyFrame), the audio manager (DVYKAudioManager, IVYKBrowseAudio,
// IVYKSearchPaths), the audio saver (DVYKAudioSaver, IVYKAudioSaver) and what the savers implement
// (IVYKSaveAudio, the events _DVYKSaveEvents); the library's classes and the component categories of browser
// pages and savers; with their identifiers, dispids and descriptions. IVYKPageOrder, which pages
// implement, is in vyk_services.h.
//
// Window handles passed as `long` are the numbers of platform/ui/window_handles.h; 0 is no window.
#pragma once

#include "interfaces/vyk_categories.h"
#include "platform/com/face.h"
#include "platform/com/persistence.h"

// ---- the library, its classes and the categories

inline constexpr GUID LIBID_VykDialogsLib = makeGuid("F5902E8A-8750-11D3-A454-00104B116793");

inline constexpr CLSID CLSID_PropertyFrame = makeGuid("69B497DC-D4F0-11D2-A418-00104B116793");
inline constexpr CLSID CLSID_AudioManager = makeGuid("F80B37A8-82A4-11D3-A454-00104B116793");
inline constexpr CLSID CLSID_AudioSaver = makeGuid("F5902EA0-8750-11D3-A454-00104B116793");
inline constexpr CLSID CLSID_PathsPage = makeGuid("AE2D2553-8CCD-11D3-A457-00104B116793");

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
inline constexpr DISPID DISPID_SAVEEVENTS_SAVEPROGRESS = 4;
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

// ---- the frame

// A dialog that its caller positions, sizes and runs, modal or modeless. Slots 7 to 26.
#define VYK_MEMBERS_IVYKDialog(X)                                                                            \
    X(GET, Visible, DISPID_VYKDIALOG_VISIBLE, VT_I4, HRESULT(LONG* pVal))                                    \
    X(PUT, Visible, DISPID_VYKDIALOG_VISIBLE, VT_I4, HRESULT(LONG newVal))                                   \
    /* The owner window (a window number); put is refused while the dialog's window exists. */               \
    X(GET, Parent, DISPID_VYKDIALOG_PARENT, VT_I4, HRESULT(LONG* pVal))                                      \
    X(PUT, Parent, DISPID_VYKDIALOG_PARENT, VT_I4, HRESULT(LONG newVal))                                     \
    X(GET, Width, DISPID_VYKDIALOG_WIDTH, VT_I2, HRESULT(SHORT* pVal))                                       \
    X(PUT, Width, DISPID_VYKDIALOG_WIDTH, VT_I2, HRESULT(SHORT newVal))                                      \
    X(GET, Height, DISPID_VYKDIALOG_HEIGHT, VT_I2, HRESULT(SHORT* pVal))                                     \
    X(PUT, Height, DISPID_VYKDIALOG_HEIGHT, VT_I2, HRESULT(SHORT newVal))                                    \
    /* The position relative to the owner; 0,0 centres the dialog on its owner. */                           \
    X(GET, PositionX, DISPID_VYKDIALOG_POSITIONX, VT_I2, HRESULT(SHORT* pVal))                               \
    X(PUT, PositionX, DISPID_VYKDIALOG_POSITIONX, VT_I2, HRESULT(SHORT newVal))                              \
    X(GET, PositionY, DISPID_VYKDIALOG_POSITIONY, VT_I2, HRESULT(SHORT* pVal))                               \
    X(PUT, PositionY, DISPID_VYKDIALOG_POSITIONY, VT_I2, HRESULT(SHORT newVal))                              \
    X(GET, Title, DISPID_VYKDIALOG_TITLE, VT_BSTR, HRESULT(QString* pVal))                                   \
    X(PUT, Title, DISPID_VYKDIALOG_TITLE, VT_BSTR, HRESULT(const QString& newVal))                           \
    /* How the last run ended: 1 OK, 2 Cancel; E_UNEXPECTED while the window exists. */                      \
    X(GET, ReturnCode, DISPID_VYKDIALOG_RETURNCODE, VT_I4, HRESULT(LONG* pVal))                              \
    X(METHOD, Show, DISPID_VYKDIALOG_SHOW, VT_EMPTY, HRESULT())                                              \
    X(METHOD, Hide, DISPID_VYKDIALOG_HIDE, VT_EMPTY, HRESULT())                                              \
    X(METHOD, Move, DISPID_VYKDIALOG_MOVE, VT_EMPTY, HRESULT(SHORT x, SHORT y), VT_I2, VT_I2)                \
    X(METHOD, Resize, DISPID_VYKDIALOG_RESIZE, VT_EMPTY, HRESULT(SHORT Width, SHORT Height), VT_I2, VT_I2)   \
    X(METHOD, DoModal, DISPID_VYKDIALOG_DOMODAL, VT_I4,                                                      \
      HRESULT(LONG hwndParent, SHORT x, SHORT y, const QString& Title, LONG* pReturnCode), VT_I4, VT_I2,     \
      VT_I2, VT_BSTR)
struct IVYKDialog : IDispatch {
    VYK_DECLARE_IID("69B497DE-D4F0-11D2-A418-00104B116793")
    using BaseInterface = IDispatch;
    VYK_FACE(IVYKDialog)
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
#define VYK_MEMBERS_IVYKSaveAudio(X)                                                                         \
    X(PUT, Path, DISPID_VYKSAVEAUDIO_PATH, VT_BSTR, HRESULT(const QString& newVal))                          \
    X(GET, Path, DISPID_VYKSAVEAUDIO_PATH, VT_BSTR, HRESULT(QString* pVal))                                  \
    X(PUT, Location, DISPID_VYKSAVEAUDIO_LOCATION, VT_BSTR, HRESULT(const QString& newVal))                  \
    X(GET, Location, DISPID_VYKSAVEAUDIO_LOCATION, VT_BSTR, HRESULT(QString* pVal))                          \
    X(METHOD, Save, DISPID_VYKSAVEAUDIO_SAVE, VT_EMPTY, HRESULT())                                           \
    X(METHOD, Stop, DISPID_VYKSAVEAUDIO_STOP, VT_EMPTY, HRESULT())                                           \
    /* Percent done of the running save. */                                                                  \
    X(GET, Progress, DISPID_VYKSAVEAUDIO_PROGRESS, VT_I2, HRESULT(SHORT* pVal))
struct IVYKSaveAudio : IDispatch {
    VYK_DECLARE_IID("F5902EA1-8750-11D3-A454-00104B116793")
    using BaseInterface = IDispatch;
    VYK_FACE(IVYKSaveAudio)
};

// The events of a save (a dispinterface: sinks receive Invoke calls only; a sink class has the handlers of
// these names). Every save that started ends with exactly one SaveComplete or SaveAborted; SaveError comes
// just before it when the save failed.
#define VYK_MEMBERS__DVYKSaveEvents(X)                                                                       \
    X(METHOD, SaveStarted, DISPID_SAVEEVENTS_SAVESTARTED, VT_EMPTY, HRESULT())                               \
    X(METHOD, SaveAborted, DISPID_SAVEEVENTS_SAVEABORTED, VT_EMPTY, HRESULT())                               \
    X(METHOD, SaveComplete, DISPID_SAVEEVENTS_SAVECOMPLETE, VT_EMPTY, HRESULT())                             \
    X(METHOD, SaveProgress, DISPID_SAVEEVENTS_SAVEPROGRESS, VT_EMPTY, HRESULT(SHORT percent), VT_I2)         \
    X(METHOD, SaveError, DISPID_SAVEEVENTS_SAVEERROR, VT_EMPTY,                                              \
      HRESULT(LONG error, const QString& description, const QString& helpFile, LONG helpContext), VT_I4,     \
      VT_BSTR, VT_BSTR, VT_I4)
struct _DVYKSaveEvents : IDispatch {
    VYK_DECLARE_IID("57DD3BFA-8A7A-11D3-A457-00104B116793")
    using BaseInterface = IDispatch;
    VYK_EVENTS(_DVYKSaveEvents)
};

// ---- the audio manager

// The browse dialog of the audio manager. Slot 7.
#define VYK_MEMBERS_IVYKBrowseAudio(X)                                                                       \
    /* Shows the browse frame; the audio the user chose, opened. */                                          \
    X(METHOD, BrowseAudio, DISPID_VYKBROWSEAUDIO_BROWSEAUDIO, VT_DISPATCH,                                   \
      HRESULT(LONG hWnd, SHORT x, SHORT y, const QString& Title, IDispatch** ppAudio), VT_I4, VT_I2, VT_I2,  \
      VT_BSTR)
struct IVYKBrowseAudio : IDispatch {
    VYK_DECLARE_IID("F5902E9D-8750-11D3-A454-00104B116793")
    using BaseInterface = IDispatch;
    VYK_FACE(IVYKBrowseAudio)
};

// The folders searched for audio that is not where its description says. Slots 7 to 15.
#define VYK_MEMBERS_IVYKSearchPaths(X)                                                                       \
    /* An IEnumVARIANT over the paths (VT_BSTR items). */                                                    \
    X(GET, _NewEnum, DISPID_VYKSEARCHPATHS_NEWENUM, VT_UNKNOWN, HRESULT(IUnknown** ppUnk))                   \
    /* The path at a 0-based index (converted to a 16-bit integer). */                                       \
    X(GET, Item, DISPID_VYKSEARCHPATHS_ITEM, VT_BSTR, HRESULT(const Variant& Index, QString* Path),          \
      VT_VARIANT)                                                                                            \
    X(GET, Count, DISPID_VYKSEARCHPATHS_COUNT, VT_I4, HRESULT(LONG* pVal))                                   \
    X(METHOD, Append, DISPID_VYKSEARCHPATHS_APPEND, VT_EMPTY, HRESULT(const QString& Path), VT_BSTR)         \
    X(METHOD, Insert, DISPID_VYKSEARCHPATHS_INSERT, VT_EMPTY, HRESULT(SHORT Index, const QString& Path),     \
      VT_I2, VT_BSTR)                                                                                        \
    /* Removes every entry equal to Path without regard to case. */                                          \
    X(METHOD, Remove, DISPID_VYKSEARCHPATHS_REMOVE, VT_EMPTY, HRESULT(const QString& Path), VT_BSTR)         \
    X(METHOD, Clear, DISPID_VYKSEARCHPATHS_CLEAR, VT_EMPTY, HRESULT())                                       \
    X(METHOD, Load, DISPID_VYKSEARCHPATHS_LOAD, VT_EMPTY, HRESULT())                                         \
    X(METHOD, Save, DISPID_VYKSEARCHPATHS_SAVE, VT_EMPTY, HRESULT())
struct IVYKSearchPaths : IDispatch {
    VYK_DECLARE_IID("AE2D2552-8CCD-11D3-A457-00104B116793")
    using BaseInterface = IDispatch;
    VYK_FACE(IVYKSearchPaths)
};

// The default interface of the audio manager; its operations are those of IVYKSpecifyAudio (Audio),
// IVYKAudio (Path, Location, Date), IVYKSearchPaths (_NewEnum) and IVYKBrowseAudio.
#define VYK_MEMBERS_DVYKAudioManager(X)                                                                      \
    X(GET, _NewEnum, DISPID_AUDIOMANAGER_NEWENUM, VT_UNKNOWN, HRESULT(IUnknown** ppUnk))                     \
    X(PUT, Audio, DISPID_AUDIOMANAGER_AUDIO, VT_DISPATCH, HRESULT(IDispatch* newVal))                        \
    X(GET, Audio, DISPID_AUDIOMANAGER_AUDIO, VT_DISPATCH, HRESULT(IDispatch** pVal))                         \
    X(PUT, Path, DISPID_AUDIOMANAGER_PATH, VT_BSTR, HRESULT(const QString& newVal))                          \
    X(GET, Path, DISPID_AUDIOMANAGER_PATH, VT_BSTR, HRESULT(QString* pVal))                                  \
    X(PUT, Location, DISPID_AUDIOMANAGER_LOCATION, VT_BSTR, HRESULT(const QString& newVal))                  \
    X(GET, Location, DISPID_AUDIOMANAGER_LOCATION, VT_BSTR, HRESULT(QString* pVal))                          \
    X(PUT, Date, DISPID_AUDIOMANAGER_DATE, VT_DATE, HRESULT(DATE newVal))                                    \
    X(GET, Date, DISPID_AUDIOMANAGER_DATE, VT_DATE, HRESULT(DATE* pVal))                                     \
    X(METHOD, BrowseAudio, DISPID_AUDIOMANAGER_BROWSEAUDIO, VT_DISPATCH,                                     \
      HRESULT(LONG hWnd, SHORT x, SHORT y, const QString& Title, IDispatch** ppAudio), VT_I4, VT_I2, VT_I2,  \
      VT_BSTR)
struct DVYKAudioManager : IDispatch {
    VYK_DECLARE_IID("6585C367-90BC-11D3-A457-00104B116793")
    using BaseInterface = IDispatch;
    VYK_FACE(DVYKAudioManager)
};

// ---- the audio saver

// The save dialog of the audio saver. Slot 7.
#define VYK_MEMBERS_IVYKAudioSaver(X)                                                                        \
    /* Shows the savers' pages in a button-less frame; the pages do the saving. */                           \
    X(METHOD, SaveAudio, DISPID_VYKAUDIOSAVER_SAVEAUDIO, VT_EMPTY,                                           \
      HRESULT(LONG hWnd, SHORT x, SHORT y, const QString& Title, IDispatch* pAudio), VT_I4, VT_I2, VT_I2,    \
      VT_BSTR, VT_DISPATCH)
struct IVYKAudioSaver : IDispatch {
    VYK_DECLARE_IID("F5902E9F-8750-11D3-A454-00104B116793")
    using BaseInterface = IDispatch;
    VYK_FACE(IVYKAudioSaver)
};

// The default interface of the audio saver; its operations are those of IVYKSpecifyAudio (Audio),
// IVYKSaveAudio, IVYKVolume and IVYKAudioSaver, and SaveAsShortcut.
#define VYK_MEMBERS_DVYKAudioSaver(X)                                                                        \
    X(PUT, Audio, DISPID_AUDIOSAVER_AUDIO, VT_DISPATCH, HRESULT(IDispatch* newVal))                          \
    X(GET, Audio, DISPID_AUDIOSAVER_AUDIO, VT_DISPATCH, HRESULT(IDispatch** pVal))                           \
    X(PUT, Path, DISPID_AUDIOSAVER_PATH, VT_BSTR, HRESULT(const QString& newVal))                            \
    X(GET, Path, DISPID_AUDIOSAVER_PATH, VT_BSTR, HRESULT(QString* pVal))                                    \
    X(PUT, Location, DISPID_AUDIOSAVER_LOCATION, VT_BSTR, HRESULT(const QString& newVal))                    \
    X(GET, Location, DISPID_AUDIOSAVER_LOCATION, VT_BSTR, HRESULT(QString* pVal))                            \
    X(GET, MasterVolume, DISPID_AUDIOSAVER_MASTERVOLUME, VT_I4, HRESULT(LONG* pVal))                         \
    X(PUT, MasterVolume, DISPID_AUDIOSAVER_MASTERVOLUME, VT_I4, HRESULT(LONG newVal))                        \
    X(GET, ChannelVolume, DISPID_AUDIOSAVER_CHANNELVOLUME, VT_I4, HRESULT(SHORT nChannel, LONG* pVal),       \
      VT_I2)                                                                                                 \
    X(PUT, ChannelVolume, DISPID_AUDIOSAVER_CHANNELVOLUME, VT_I4, HRESULT(SHORT nChannel, LONG newVal),      \
      VT_I2)                                                                                                 \
    X(METHOD, Save, DISPID_AUDIOSAVER_SAVE, VT_EMPTY, HRESULT())                                             \
    X(METHOD, Stop, DISPID_AUDIOSAVER_STOP, VT_EMPTY, HRESULT())                                             \
    X(GET, Progress, DISPID_AUDIOSAVER_PROGRESS, VT_I2, HRESULT(SHORT* pVal))                                \
    X(METHOD, SaveAudio, DISPID_AUDIOSAVER_SAVEAUDIO, VT_EMPTY,                                              \
      HRESULT(LONG hWnd, SHORT x, SHORT y, const QString& Title, IDispatch* pAudio), VT_I4, VT_I2, VT_I2,    \
      VT_BSTR, VT_DISPATCH)                                                                                  \
    /* Writes the audio's description as a shortcut file into the Path folder; the file's path. */           \
    X(METHOD, SaveAsShortcut, DISPID_AUDIOSAVER_SAVEASSHORTCUT, VT_BSTR, HRESULT(QString* pVal))
struct DVYKAudioSaver : IDispatch {
    VYK_DECLARE_IID("6585C366-90BC-11D3-A457-00104B116793")
    using BaseInterface = IDispatch;
    VYK_FACE(DVYKAudioSaver)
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

// ---- member tables, for the class that implements an interface or handles its events

template <class Owner> const platform::DispatchTable& VYKDialogDispatchTable()
{
    return platform::faceTable<IVYKDialog, Owner>();
}
template <class Owner> const platform::DispatchTable& VYKSaveAudioDispatchTable()
{
    return platform::faceTable<IVYKSaveAudio, Owner>();
}
template <class Owner> const platform::DispatchTable& DVYKSaveEventsDispatchTable()
{
    return platform::faceTable<_DVYKSaveEvents, Owner>();
}
template <class Owner> const platform::DispatchTable& VYKBrowseAudioDispatchTable()
{
    return platform::faceTable<IVYKBrowseAudio, Owner>();
}
template <class Owner> const platform::DispatchTable& VYKSearchPathsDispatchTable()
{
    return platform::faceTable<IVYKSearchPaths, Owner>();
}
template <class Owner> const platform::DispatchTable& DVYKAudioManagerDispatchTable()
{
    return platform::faceTable<DVYKAudioManager, Owner>();
}
template <class Owner> const platform::DispatchTable& VYKAudioSaverDispatchTable()
{
    return platform::faceTable<IVYKAudioSaver, Owner>();
}
template <class Owner> const platform::DispatchTable& DVYKAudioSaverDispatchTable()
{
    return platform::faceTable<DVYKAudioSaver, Owner>();
}

// The library's export "CreatePropertyFrame": runs a modal property frame with the pages `pageClsids`, each
// given the objects; 0 when it ended with OK, 1 when it ended otherwise, else the failure.
using CreatePropertyFrameFunction = HRESULT (*)(LONG hwndParent, SHORT x, SHORT y, const char16_t* title,
                                                ULONG cObjects, IUnknown** objects, ULONG cPages,
                                                const CLSID* pageClsids);
