// What the FTP benchmarks share: the pyftpdlib server they start on 127.0.0.1.
#pragma once

#include "testing/pyftpd_server.h"

#include <cstdio>
#include <memory>

namespace bench {

// pyftpdlib over `root` for the user anna:pw; with wildcards in LIST and REST in ASCII mode, as the web
// source asks of its servers, when `webSource`.
inline ftp_test::PyFtpdOptions pyftpdOptions(const QString& root, bool webSource)
{
    ftp_test::PyFtpdOptions options;
    options.root = root;
    options.users = {QStringLiteral("anna:pw")};
    options.listWildcards = webSource;
    options.restInAscii = webSource;
    return options;
}

// The server of `options`, started; null (said on stderr) when pyftpdlib is missing or it did not start.
inline std::unique_ptr<ftp_test::PyFtpdServer> startPyftpd(const ftp_test::PyFtpdOptions& options)
{
    if (!ftp_test::pyftpdAvailable()) {
        std::fprintf(stderr, "pyftpdlib is missing for /usr/bin/python3\n");
        return nullptr;
    }
    auto server = std::make_unique<ftp_test::PyFtpdServer>(options);
    if (server->port() == 0) {
        std::fprintf(stderr, "pyftpdlib did not start: %s\n", qPrintable(server->error()));
        return nullptr;
    }
    return server;
}

} // namespace bench
