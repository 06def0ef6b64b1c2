// The operations the engine runs, as LastMethod holds them inside the engine: the object's actions
// (MethodsEnum) and the engine's own steps beyond them. A step reports (LastMethod, Done) as the action it
// belongs to; reportedAction is that mapping. Constants and functions of their arguments: any thread.
#pragma once

#include "interfaces/vyk_ftp_codes.h"

namespace ftp {

enum EngineAction : long {
    ActionResumeGetListing = 25, // ResumeGetFile without REST: the remote file's listing, for its size
    ActionResumePutListing = 26, // ResumePutFile: the remote file's listing, for the size it goes on from
    ActionMemoryUpload = 27,     // the memory upload (STOR fed from the object's buffer queue)
    ActionResumeGetAbort = 28,   // an Abort while ResumeGetFile runs
};

// The action LastMethod and the Done event report for an operation of the engine.
constexpr long reportedAction(long method)
{
    switch (method) {
    case ActionResumeGetListing:
    case ActionResumeGetAbort:
        return FtpActionResumeGet;
    case ActionResumePutListing:
        return FtpActionResumePut;
    case ActionMemoryUpload:
        return FtpActionPutFile;
    default:
        return method;
    }
}

// The listing step of a resume: its lines decide the resume and are not the object's DirItems.
constexpr bool isResumeListing(long method)
{
    return method == ActionResumeGetListing || method == ActionResumePutListing;
}

} // namespace ftp
