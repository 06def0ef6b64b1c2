// The FTP object's properties that its control connection and transfer engine work by.
#pragma once

#include "platform/net/socket.h"

namespace ftp {

// The properties the engine works by.
struct ControlSettings {
    bool blocking = true;                                                         // Blocking
    platform::net::BlockingMode mode = platform::net::BlockingMode::TrueBlocking; // BlockingMode
    int timeout = 0;                                                              // Timeout, seconds
    short debugMode = 1;                                                          // DebugMode
    unsigned short port = 21;                                                     // Port
    long type = 1;                                                                // Type (FtpTypeBinary)
    bool disablePasv = true;                                                      // DisablePasv
};

} // namespace ftp
