// The FTP client library's identity and codes: the type library and class ids, the record of a coclass's
// interface list, and the enumerations of the FTP object (operations, states, error codes, blocking modes,
// transfer type) with the facility of its failures. Enumerated properties travel as LONG.
#pragma once

#include "platform/com/dispatch.h"

// ---- the library and its classes

inline constexpr GUID LIBID_VykFtpLib = makeGuid("3AB77F5B-C091-11D2-A40B-00104B116793");

inline constexpr CLSID CLSID_FTP = makeGuid("3AB77F6A-C091-11D2-A40B-00104B116793");
inline constexpr CLSID CLSID_FTPParser = makeGuid("D314D63B-C178-11D2-A40B-00104B116793");
inline constexpr CLSID CLSID_FTPSites = makeGuid("7890A6A8-D039-11D2-A410-00104B116793");
inline constexpr CLSID CLSID_FTPConnectionsPage = makeGuid("9D68B47C-D201-11D2-A417-00104B116793");
inline constexpr CLSID CLSID_FTPAccounts = makeGuid("0CAFBF9E-3443-11D3-A435-00104B116793");
inline constexpr CLSID CLSID_AccountPage = makeGuid("0CAFBFA1-3443-11D3-A435-00104B116793");

// One interface a coclass lists: its IID and its member table (the interface's own description).
struct FTPCoclassInterface {
    IID iid;
    const platform::DispatchTable& (*members)();
};

// ---- enumerations

// The operation LastMethod and the Done event report.
enum MethodsEnum : LONG {
    FtpActionNone = 0,
    FtpActionAbort = 1,
    FtpActionAllocate = 2,
    FtpActionAppend = 3,
    FtpActionChangeDir = 4,
    FtpActionConnect = 5,
    FtpActionCreateDir = 6,
    FtpActionDelete = 7,
    FtpActionDeleteDir = 8,
    FtpActionDisconnect = 9,
    FtpActionGetCurrentDir = 10,
    FtpActionGetDirList = 11,
    FtpActionGetFile = 12,
    FtpActionGetFilenameList = 13,
    FtpActionParentDir = 14,
    FtpActionPutFile = 15,
    FtpActionPutUniqueFile = 16,
    FtpActionSendType = 17,
    FtpActionRead = 18,
    FtpActionRename = 19,
    FtpActionReinitialize = 20,
    FtpActionWrite = 21,
    FtpActionQuote = 22,
    FtpActionResumeGet = 23,
    FtpActionResumePut = 24,
};

// The connection state (State); the text of each is string 1000 + the value.
enum StatesEnum : LONG {
    StateNotConnected = 1,
    StateConnected = 2,
    StateConnecting = 3,
    StateSentUser = 4,
    StateSentPassword = 5,
    StateSentAccount = 6,
    StateDisconnecting = 7,
    StateReading = 8,
    StateSendData = 9,
    StateAllocating = 10,
    StateCreatingDir = 11,
    StateChangingDir = 12,
    StateDeleting = 13,
    StateDeletingDir = 14,
    StateGettingCurrentDir = 15,
    StateGettingDataSocket = 16,
    StateGotDataSocket = 17,
    StateGettingDirList = 18,
    StateGettingFile = 19,
    StatePuttingFile = 20,
    StateRenameFromSent = 21,
    StateRenameToSent = 22,
    StateAborting = 23,
    StateSentType = 24,
    StateExecQuote = 25,
    StateSentResume = 26,
    StateResumeReset = 27,
    StateIntermediate = 28,
};

// The FTP object's own error codes (failure HRESULT 0xE00C0000 | code).
enum FTPErrorsEnum : LONG {
    FtpErrState = 20600,
    FtpErrProtocol = 20601,
    FtpErrConnected = 20602,
    FtpErrBusy = 20603,
    FtpErrNotIdle = 20604,
    FtpErrTimeout = 20605,
    FtpErrInvalidUsername = 20606,
    FtpErrInvalidPassword = 20607,
    FtpErrCouldNotOpenFile = 20608,
    FtpErrCannotSwitchStacks = 20609,
    FtpErrCouldNotSeekFile = 20610,
    FtpErrNoParser = 20611,
    FtpErrFileNotFound = 20612,
    FtpErrUnexpected = 20613,
    FtpErrCouldNotWriteFile = 20614,
};

// How a blocking wait lets the caller's thread run (BlockingMode).
enum BlockingModesEnum : LONG {
    FtpTrueBlocking = 0,
    FtpPseudoBlocking = 1,
};

// The representation type of transfers (Type).
enum enumType : LONG {
    FtpTypeAscii = 0,
    FtpTypeBinary = 1,
};

// The facility of FTP failures: HRESULT = FTP_ERROR_BASE | code for codes below 0x10000.
inline constexpr HRESULT FTP_ERROR_BASE = HRESULT(0xE00C0000u);

// The code of a server reply that ends an operation: 20000 + the reply's code (20550 for a 550).
inline constexpr LONG FtpReplyError(int replyCode)
{
    return 20000 + replyCode;
}
