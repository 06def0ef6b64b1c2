// CFrameRequests: the main window's requests: the command line of the start and of a second start, a
// settings-wizard request for the recorder product, a shortcut file path and a "vyk://" link loaded into
// the player panel, and a client's bag (a shortcut the interpreter hands over). Every request from outside
// goes through the window's one request queue (request_queue.h), read and checked when it arrives: one
// that cannot be served is refused to its caller then, and one that waits carries what serving it takes
// (a link's values, a shortcut file's bytes), not a file that may be gone by its turn.
//
// Threads: the UI thread only.
#pragma once

#include "frame/links/argument_parser.h"
#include "frame/links/hyperlink_request.h"
#include "frame/object/frame_owner.h"
#include "frame/requests/request_queue.h"
#include "platform/com/persistence.h"
#include "platform/kernel/user_wait.h"

#include <memory>

class CFramePanels;
class CFrameSettings;
class CFrameViews;
class QWidget;

class CFrameRequests {
public:
    // The queue shows a waiting request's failure in a box over `window`. Requests wait until the start-up
    // request has been served (EndStartUp).
    CFrameRequests(QWidget& window, CFramePanels& panels, CFrameViews& views, CFrameSettings& settings,
                   const CFrameLink& frame);

    // A settings-wizard request ("?runwizard") with the recorder product: the flag by which the recorder
    // runs its wizard at its next start is written (VYK_E_FRAME_WIZARD_NEXT_START); S_OK when nothing was
    // asked or could be done; else the failure of the write.
    HRESULT RunWizard(const QString& text);
    // Carries out a request: a shortcut path, a "vyk://" link (loaded into the player panel; *loaded set),
    // "-embedding" or nothing; anything else is VYK_E_FRAME_LINK_INCOMPLETE, described with the text and
    // the check it failed. With checkWizard, RunWizard first (its failure, the wizard code included, is
    // returned at once).
    HRESULT ProcessCommandLine(const QString& text, bool checkWizard, bool* loaded);
    // A request from outside (a second start, a client): refused at once when it cannot be served (a link
    // that fails its checks, a missing file, no shortcut), and a settings-wizard request answered at once;
    // else queued (S_OK) and served from the event loop in its turn, never inside the call: serving may wait
    // on a server or a box for minutes. A caller in another process waits for the request's result until
    // the window comes to wait on the user or a server (request_queue.h); the window shows a failure.
    HRESULT SubmitRequest(const QString& text);
    // A client's bag (the shortcut interpreter's file bag): its file's bytes are copied now and loaded in its
    // turn, always after the call has returned (the load may ask the user, and the caller would wait on
    // it). Refused at once only when the bag's file cannot be read.
    HRESULT SubmitBag(IPropertyBag* bag);
    // The start-up request, served at once through the queue; *loaded when it loaded a link.
    HRESULT ServeStartUp(const QString& text, bool* loaded);
    // The start-up request has been served and its failure shown: the requests that came meanwhile follow.
    void EndStartUp();
    const CRequestQueue& Queue() const { return *m_queue; }

private:
    struct Request;
    // Reads and checks a request text: what serving it takes, or its refusal (recorded).
    HRESULT Prepare(const QString& text, Request& request);
    HRESULT Serve(const Request& request, bool* loaded);
    HRESULT RefuseLink(const QString& text, LinkProblem problem);
    HRESULT UseParserFor(const QString& text);
    HRESULT LoadLink(const CHyperlinkRequest& link, bool* loaded);
    // The window waits on the user or a server: a modal window is open, or a wait on a server is under way.
    bool WindowHeld() const;

    QWidget& m_window;
    CFramePanels& m_panels;
    CFrameViews& m_views;
    CFrameSettings& m_settings;
    const CFrameLink& m_frame;
    std::unique_ptr<CArgumentParser> m_parser; // of the last request text
    CRequestQueue* m_queue;                    // a child of the window
    // A wait on a server that begins while a request is served holds the window.
    platform::UserWait::WaitWatch m_serverWaits;
};
