"""A real FTP server for the tests: pyftpdlib on 127.0.0.1, port 0, printing "PORT <n>" once it listens.

Options: --root DIR (the anonymous user's and the default home), --user NAME:PASSWORD (again for more users,
full rights on --root), --anonymous (an anonymous user with full rights), --rest-ascii (REST also in ASCII
mode, which pyftpdlib refuses by default), --list-wildcards (LIST of a path whose last part holds * or ? lists
the names of its folder that match, fnmatch-style; without it pyftpdlib answers such a LIST 550), --throttle
BYTES (per second, both ways), --masquerade ADDRESS (the address PASV replies name), --dos-listing YEARS (LIST
lines in the DOS form "MM-DD-YY  HH:MMAM  SIZE NAME", with YEARS 2 or 4 digits of the year; --dos-24h writes
the time as HH:MM on a 24-hour clock), --fail-after NAME:BYTES (a RETR of the file NAME sends its bytes only
up to BYTES and ends as if whole; one that starts at BYTES or later is answered 550), --full-after FILES (a
STOR after that many stored files is answered "452 Insufficient storage space", as by a server whose disk is
full), --slow-start NAME:MS (a RETR of the file NAME is taken up only after MS milliseconds, the server
serving others meanwhile), --hold NAME:BYTES:FLAG (while the file FLAG exists, a RETR of the file NAME sends
no byte from BYTES on: the transfer waits, and goes on once FLAG is gone; a client that aborts or closes the
data connection meanwhile ends it as ever; given again, it holds more files; with --hold-uploads a STOR of the file NAME also takes in no byte
from BYTES on, its data connection's receive buffer kept small), --stall NAME:BYTES (a RETR of the file NAME
sends no byte from BYTES on and keeps its data connection open, silent and without a reply, until the client ends it),
--slow-delete MS (every DELE is answered only after MS milliseconds, the server serving others meanwhile). Every RETR
is noted in the log as "RETR-AT <seconds> <name> <restart byte>" (seconds of a monotonic clock). Failed logins
are answered at once (no delay). Runs until killed.
"""

import argparse
import fnmatch
import os
import select
import socket
import stat
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler, BufferedIteratorProducer
from pyftpdlib.ioloop import RetryError
from pyftpdlib.servers import FTPServer


def wake_for_due_calls(ioloop):
    """pyftpdlib's loop hands the time to its next scheduled call to the poller, which reads 0 as "no limit":
    a call made due by another (a session closed from the hold's look at its transfer schedules its end at 0 s)
    waited for the next network event, and every other scheduled call with it. Poll briefly instead."""
    scheduled = ioloop.sched.poll

    def next_call():
        wait = scheduled()
        return wait if wait is None or wait > 0 else 0.001

    ioloop.sched.poll = next_call


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", action="append", default=[])
    parser.add_argument("--anonymous", action="store_true")
    parser.add_argument("--rest-ascii", action="store_true")
    parser.add_argument("--list-wildcards", action="store_true")
    parser.add_argument("--throttle", type=int, default=0)
    parser.add_argument("--masquerade", default=None)
    parser.add_argument("--dos-listing", type=int, choices=[2, 4], default=0)
    parser.add_argument("--dos-24h", action="store_true")
    parser.add_argument("--fail-after", default=None)
    parser.add_argument("--full-after", type=int, default=-1)
    parser.add_argument("--slow-start", default=None)
    parser.add_argument("--hold", action="append", default=[])
    parser.add_argument("--hold-uploads", action="store_true")
    parser.add_argument("--stall", default=None)
    parser.add_argument("--slow-delete", type=int, default=0)
    options = parser.parse_args()
    slow_name, slow_ms = None, 0
    if options.slow_start:
        slow_name, _, count = options.slow_start.rpartition(":")
        slow_ms = int(count)
    # The holds on sending: a file's name, the byte from which nothing goes, and whether that holds now.
    holds = []
    for hold in options.hold:
        rest, _, hold_flag = hold.rpartition(":")
        hold_name, _, count = rest.rpartition(":")
        holds.append((hold_name, int(count), lambda flag=hold_flag: os.path.exists(flag)))
    if options.stall:
        stall_name, _, count = options.stall.rpartition(":")
        holds.append((stall_name, int(count), lambda: True))
    upload_holds = options.hold_uploads
    upload_hold_buffer = 128 * 1024  # the system doubles it
    fail_name, fail_bytes = None, 0
    if options.fail_after:
        fail_name, _, count = options.fail_after.rpartition(":")
        fail_bytes = int(count)

    authorizer = DummyAuthorizer()
    for entry in options.user:
        name, _, password = entry.partition(":")
        authorizer.add_user(name, password, options.root, perm="elradfmwMT")
    if options.anonymous:
        authorizer.add_anonymous(options.root, perm="elradfmwMT")

    class DosFS(AbstractedFS):
        def format_list(self, basedir, listing, ignore_err=True):
            date_form = "%m-%d-%Y" if options.dos_listing == 4 else "%m-%d-%y"
            clock_form = "%H:%M" if options.dos_24h else "%I:%M%p"
            for basename in listing:
                try:
                    st = self.lstat(os.path.join(basedir, basename))
                except OSError:
                    if ignore_err:
                        continue
                    raise
                when = time.localtime(st.st_mtime)
                size = "<DIR>" if stat.S_ISDIR(st.st_mode) else str(st.st_size)
                line = "%s  %s %14s %s\r\n" % (time.strftime(date_form, when), time.strftime(clock_form, when),
                                                size, basename)
                yield line.encode("utf8", self.cmd_channel.unicode_errors)

    stored = [0]

    class Handler(FTPHandler):
        auth_failed_timeout = 0

        def ftp_STOR(self, file, mode="w"):
            if 0 <= options.full_after <= stored[0]:
                self.respond("452 Insufficient storage space.")
                return None
            return FTPHandler.ftp_STOR(self, file, mode)

        def on_file_received(self, file):
            stored[0] += 1

        def ftp_RETR(self, file):
            if os.path.basename(file) == slow_name and not getattr(self, "_slow_started", False):
                self._slow_started = True
                self.ioloop.call_later(slow_ms / 1000.0, self.ftp_RETR, file)
                return None
            self._slow_started = False
            rest = self._restart_position
            self.retr_from = rest
            sys.stderr.write("RETR-AT %.3f %s %d\n" % (time.monotonic(), os.path.basename(file), rest))
            sys.stderr.flush()
            if fail_name is None or os.path.basename(file) != fail_name:
                return FTPHandler.ftp_RETR(self, file)
            self._restart_position = 0
            if rest >= fail_bytes:
                self.respond("550 Not available.")
                return None
            try:
                with open(file, "rb") as source:
                    source.seek(rest)
                    data = source.read(fail_bytes - rest)
            except OSError as err:
                self.respond("550 %s." % err.strerror)
                return None
            self.push_dtp_data(BufferedIteratorProducer(iter([data])), isproducer=True, cmd="RETR")
            return file

        def ftp_DELE(self, path):
            if options.slow_delete <= 0:
                return FTPHandler.ftp_DELE(self, path)
            def answer():
                if not self._closed:
                    FTPHandler.ftp_DELE(self, path)

            self.ioloop.call_later(options.slow_delete / 1000.0, answer)
            return None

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
    if options.dos_listing:
        Handler.abstracted_fs = DosFS
    Handler.masquerade_address = options.masquerade
    Handler.banner = "pyftpdlib ready."
    if options.throttle > 0:
        class Throttled(ThrottledDTPHandler):
            read_limit = options.throttle
            write_limit = options.throttle
        Handler.dtp_handler = Throttled
    if holds:
        class Holding(Handler.dtp_handler):
            """Stops sending or taking in a held file at its hold's byte while the hold lasts."""

            def held(self):
                """The byte from which this transfer moves nothing now, or None."""
                name = getattr(self.file_obj, "name", None)
                if not isinstance(name, str) or (self.receive and not upload_holds):
                    return None
                for held_name, held_from, holding in holds:
                    if os.path.basename(name) == held_name and holding():
                        return held_from
                return None

            def use_sendfile(self):
                return False if self.held() is not None else super().use_sendfile()

            def send(self, data):
                held_from = self.held()
                if held_from is not None:
                    room = held_from - (getattr(self.cmd_channel, "retr_from", 0) + self.tot_bytes_sent)
                    if room <= 0:
                        self.pause()
                        return 0
                    data = data[:room]
                return super().send(data)

            def recv(self, buffer_size):
                held_from = self.held()
                if held_from is not None:
                    if not getattr(self, "_buffer_fixed", False):
                        # What the system takes in for a held upload stays small: the client's count of
                        # acknowledged bytes then tells how far the server has come.
                        self._buffer_fixed = True
                        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, upload_hold_buffer)
                    room = held_from - self.tot_bytes_received
                    if room <= 0:
                        self.pause()
                        raise RetryError()
                    buffer_size = min(buffer_size, room)
                return super().recv(buffer_size)

            def pause(self):
                # Out of the loop (as the throttle sleeps it) and looked at every 20 ms: back once released,
                # closed once the client has closed its end.
                self.del_channel()
                if getattr(self, "_looking", False):
                    return
                self._looking = True

                def look():
                    if self._closed:
                        return
                    try:
                        if select.select([self.socket], [], [], 0)[0] and not self.socket.recv(1, socket.MSG_PEEK):
                            raise ConnectionResetError()
                    except OSError:
                        self.handle_close()
                        return
                    if self.held() is not None:
                        self.ioloop.call_later(0.02, look, _errback=self.handle_error)
                        return
                    self._looking = False
                    if self._fileno not in self.ioloop.socket_map:
                        self.add_channel(events=self.ioloop.READ if self.receive else self.ioloop.WRITE)

                self.ioloop.call_later(0.02, look, _errback=self.handle_error)

        Handler.dtp_handler = Holding

    server = FTPServer(("127.0.0.1", 0), Handler)
    wake_for_due_calls(server.ioloop)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    sys.exit(main())
