"""A real FTP server for the tests: pyftpdlib on 127.0.0.1, port 0, printing "PORT <n>" once it listens.

Options: --root DIR (the anonymous user's and the default home), --user NAME:PASSWORD (again for more users,
full rights on --root), --anonymous (an anonymous user with full rights), --rest-ascii (REST also in ASCII
mode, which pyftpdlib refuses by default), --list-wildcards (LIST of a path whose last part holds * or ? lists
the names of its folder that match, fnmatch-style), --throttle BYTES (per second, both ways), --masquerade
ADDRESS (the address PASV replies name). Failed logins are answered at once (no delay). Runs until killed.
"""

import argparse
import fnmatch
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler, BufferedIteratorProducer
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", action="append", default=[])
    parser.add_argument("--anonymous", action="store_true")
    parser.add_argument("--rest-ascii", action="store_true")
    parser.add_argument("--list-wildcards", action="store_true")
    parser.add_argument("--throttle", type=int, default=0)
    parser.add_argument("--masquerade", default=None)
    options = parser.parse_args()

    authorizer = DummyAuthorizer()
    for entry in options.user:
        name, _, password = entry.partition(":")
        authorizer.add_user(name, password, options.root, perm="elradfmwMT")
    if options.anonymous:
        authorizer.add_anonymous(options.root, perm="elradfmwMT")

    class Handler(FTPHandler):
        auth_failed_timeout = 0

        def ftp_REST(self, line):
            if not options.rest_ascii:
                return FTPHandler.ftp_REST(self, line)
            saved = self._current_type
            self._current_type = "i"
            try:
                return FTPHandler.ftp_REST(self, line)
            finally:
                self._current_type = saved

        def ftp_LIST(self, path):
            name = os.path.basename(path)
            if not options.list_wildcards or not any(c in name for c in "*?["):
                return FTPHandler.ftp_LIST(self, path)
            folder = os.path.dirname(path)
            try:
                names = [n for n in self.run_as_current_user(self.fs.listdir, folder) if fnmatch.fnmatch(n, name)]
            except OSError as err:
                self.respond("550 %s." % err.strerror)
                return None
            producer = BufferedIteratorProducer(self.fs.format_list(folder, sorted(names)))
            self.push_dtp_data(producer, isproducer=True, cmd="LIST")
            return path

    Handler.authorizer = authorizer
    Handler.masquerade_address = options.masquerade
    Handler.banner = "pyftpdlib ready."
    if options.throttle > 0:
        class Throttled(ThrottledDTPHandler):
            read_limit = options.throttle
            write_limit = options.throttle
        Handler.dtp_handler = Throttled

    server = FTPServer(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    sys.exit(main())
