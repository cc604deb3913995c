#!/usr/bin/python3
"""An https git server for the tests of backup --push: git's own
`git http-backend` (CGI) behind HTTP basic authentication, on 127.0.0.1 at a
port the system picks, with the certificate and key it is given.

    https_git_server.py --root DIR --cert FILE --key FILE --user U --password P
                        --log FILE [--report MODE]

It prints "ready PORT" once it listens, and ends on SIGTERM. Every request is
logged to FILE as "METHOD PATH STATUS", a refused TLS handshake as
"tls-refused REASON". --report makes the answer to a push (POST
git-receive-pack) one that this server writes itself, with status 200,
without running git and so without changing the repository:

    no-ref        "unpack ok" only, no word of a branch
    other-ref     "unpack ok" and "ok refs/heads/elsewhere" only
    unpack-error  "unpack disk full" and "ng REF unpacker error"
    not-git       a page of HTML
"""

import argparse
import base64
import http.server
import os
import signal
import socketserver
import ssl
import subprocess
import sys


def pkt(data: bytes) -> bytes:
    return b"%04x" % (len(data) + 4) + data


def pushed_refs(body: bytes):
    """The refs a receive-pack request updates, and its capabilities."""
    refs, caps, at = [], b"", 0
    while at + 4 <= len(body):
        size = int(body[at:at + 4], 16)
        if size == 0:
            break
        line = body[at + 4:at + size]
        at += size
        if b"\0" in line:
            line, caps = line.split(b"\0", 1)
        words = line.strip().split(b" ")
        if len(words) == 3:
            refs.append(words[2])
    return refs, caps


def made_report(mode: str, body: bytes) -> bytes:
    refs, caps = pushed_refs(body)
    ref = refs[0] if refs else b"refs/heads/main"
    if mode == "no-ref":
        lines = [b"unpack ok\n"]
    elif mode == "other-ref":
        lines = [b"unpack ok\n", b"ok refs/heads/elsewhere\n"]
    else:
        lines = [b"unpack disk full\n", b"ng " + ref + b" unpacker error\n"]
    report = b"".join(pkt(line) for line in lines) + b"0000"
    if b"side-band" in caps:
        return pkt(b"\x01" + report) + b"0000"
    return report


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):  # the log file below says it all
        pass

    def note(self, status):
        with open(self.server.options.log, "a") as log:
            log.write("%s %s %s\n" % (self.command, self.path, status))

    def body(self) -> bytes:
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            data = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip(), 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return data
                data += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length", "0") or "0")
        return self.rfile.read(length) if length > 0 else b""

    def answer(self, status, headers, data: bytes):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
        self.note(status)

    def authorized(self) -> bool:
        options = self.server.options
        expected = base64.b64encode(
            ("%s:%s" % (options.user, options.password)).encode()).decode()
        return self.headers.get("Authorization", "") == "Basic " + expected

    def serve(self):
        data = self.body()
        if not self.authorized():
            self.answer(401, [("WWW-Authenticate", 'Basic realm="qx84r test"')], b"")
            return
        path, _, query = self.path.partition("?")
        mode = self.server.options.report
        if mode and self.command == "POST" and path.endswith("/git-receive-pack"):
            if mode == "not-git":
                self.answer(200, [("Content-Type", "text/html")],
                            b"<html><body>maintenance</body></html>\n")
            else:
                self.answer(200, [("Content-Type",
                                   "application/x-git-receive-pack-result")],
                            made_report(mode, data))
            return
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "GIT_PROJECT_ROOT": self.server.options.root,
            "GIT_HTTP_EXPORT_ALL": "1",
            "GIT_CONFIG_NOSYSTEM": "1",
            "GIT_CONFIG_GLOBAL": "/dev/null",
            "REQUEST_METHOD": self.command,
            "PATH_INFO": path,
            "QUERY_STRING": query,
            "REMOTE_USER": self.server.options.user,
            "REMOTE_ADDR": "127.0.0.1",
            "CONTENT_TYPE": self.headers.get("Content-Type", ""),
            "CONTENT_LENGTH": str(len(data)),
        }
        if self.headers.get("Content-Encoding"):
            env["HTTP_CONTENT_ENCODING"] = self.headers["Content-Encoding"]
        if self.headers.get("Git-Protocol"):
            env["GIT_PROTOCOL"] = self.headers["Git-Protocol"]
        ran = subprocess.run(["git", "http-backend"], input=data, env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        out = ran.stdout
        end = out.find(b"\r\n\r\n")
        skip = 4
        if end < 0:
            end, skip = out.find(b"\n\n"), 2
        if end < 0:
            self.answer(500, [], b"git http-backend gave no headers\n")
            return
        status, headers = 200, []
        for line in out[:end].decode("latin-1").splitlines():
            name, _, value = line.partition(":")
            if name.lower() == "status":
                status = int(value.strip().split(" ")[0])
            elif name:
                headers.append((name, value.strip()))
        self.answer(status, headers, out[end + skip:])

    def do_GET(self):
        self.serve()

    def do_POST(self):
        self.serve()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def get_request(self):
        sock, address = self.socket.accept()
        try:
            return self.context.wrap_socket(sock, server_side=True), address
        except (ssl.SSLError, OSError) as error:
            with open(self.options.log, "a") as log:
                log.write("tls-refused %s\n" % error)
            sock.close()
            raise OSError("the TLS handshake failed")


def main():
    parser = argparse.ArgumentParser()
    for name in ("root", "cert", "key", "user", "password", "log"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--report", choices=("no-ref", "other-ref", "unpack-error", "not-git"))
    options = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    server = Server(("127.0.0.1", 0), Handler)
    server.options = options
    server.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    server.context.load_cert_chain(options.cert, options.key)
    open(options.log, "a").close()
    print("ready %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
