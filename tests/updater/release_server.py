#!/usr/bin/env python3
"""HTTPS server on loopback for the updater tests.

Usage: release_server.py ROUTES CERT KEY LOG
Answers GET requests from the JSON file ROUTES (read again for every request), a map of
request paths to answers: status, headers, body or body_file, and the misbehaviours
no_length (no Content-Length, the body ends at the close), truncate (send only that many
bytes of the body), pause_at/pause_ms (stop for a while at that byte), echo (the body is
the request's headers as JSON; echo_tag: a release
tagged with the request's user agent and Accept). Paths not in the map get 404. Every request path is
appended to LOG. Prints the port and its process id, then serves until killed.
"""
import http.server
import json
import os
import ssl
import sys
import threading
import time


def exit_with_parent():
    # The test process may die without stopping us; then nothing else will.
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.2)
    os._exit(0)


def main():
    routes_path, cert, key, log_path = sys.argv[1:5]

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def do_GET(self):
            with open(log_path, "a") as log:
                log.write(self.path + "\n")
            try:
                with open(routes_path) as f:
                    routes = json.load(f)
            except (OSError, ValueError):
                routes = {}
            r = routes.get(self.path, {"status": 404, "body": '{"message":"Not Found"}'})
            if r.get("echo_tag"):
                tag = self.headers.get("User-Agent", "") + "|" + self.headers.get("Accept", "")
                body = json.dumps({"tag_name": tag}).encode()
            elif r.get("echo"):
                body = json.dumps({k.lower(): v for k, v in self.headers.items()}).encode()
            elif "body_file" in r:
                with open(r["body_file"], "rb") as f:
                    body = f.read()
            else:
                body = r.get("body", "").encode()
            self.send_response(r.get("status", 200))
            for k, v in r.get("headers", {}).items():
                self.send_header(k, v)
            if not r.get("no_length"):
                self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            send = body[: r["truncate"]] if "truncate" in r else body
            pause_at = r.get("pause_at", -1)
            try:
                if 0 <= pause_at <= len(send):
                    self.wfile.write(send[:pause_at])
                    self.wfile.flush()
                    time.sleep(r.get("pause_ms", 0) / 1000.0)
                    send = send[pause_at:]
                self.wfile.write(send)
                self.wfile.flush()
            except OSError:
                pass
            self.close_connection = True

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=exit_with_parent, daemon=True).start()
    print(server.server_address[1], os.getpid(), flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
