// CFrameRequests: the main window's requests: the command line of the start and of a second start, a
// settings-wizard request for the recorder product, a shortcut file path and a "vyk://" link loaded into
// the player panel. Requests from outside go through the window's request queue (request_queue.h).
//
// Threads: the UI thread only.
#pragma once

#include "frame/frame_owner.h"
#include "frame/links/argument_parser.h"
#include "frame/links/hyperlink_request.h"
#include "frame/request_queue.h"

#include <memory>

class CFramePanels;
class CFrameSettings;
class CFrameViews;
class QWidget;

class CFrameRequests {
public:
    // The queue shows a waiting request's failure in a box over `window`.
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
    // A request from outside (a second start, a client): served now, or after the request being served or
    // the window's own dialog.
    HRESULT SubmitRequest(const QString& text) { return m_queue->Submit(text); }
    // The start-up request, served at once through the queue; *loaded when it loaded a link.
    HRESULT ServeStartUp(const QString& text, bool* loaded);
    const CRequestQueue& Queue() const { return *m_queue; }

private:
    HRESULT RefuseLink(const QString& text, LinkProblem problem);
    HRESULT UseParserFor(const QString& text);
    HRESULT LoadLink(const CHyperlinkRequest& link, bool* loaded);

    QWidget& m_window;
    CFramePanels& m_panels;
    CFrameViews& m_views;
    CFrameSettings& m_settings;
    const CFrameLink& m_frame;
    std::unique_ptr<CArgumentParser> m_parser; // of the last request text
    CRequestQueue* m_queue;                    // a child of the window
};
