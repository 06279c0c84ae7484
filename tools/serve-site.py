#!/usr/bin/env python3
"""Serves one static folder to this machine only (127.0.0.1), for tools/setup.sh web: its files
and nothing else (no folder listing, no path that leads out of it, through a link or otherwise),
compressed with Brotli or gzip where the browser accepts it (the build's compressed copies beside
a file, NAME.br and NAME.gz, where they are as new as it).

usage: serve-site.py FOLDER [--port N] [--check]
--check only tells whether the port is free (one line and exit status 1 when it is not)."""
import argparse
import gzip
import http.server
import mimetypes
import os
import sys
from urllib.parse import unquote

try:
    import brotli
except ImportError:
    brotli = None

# What compresses well; pictures, fonts in WOFF2 and the like are compressed already.
TEXT = ("text/", "application/javascript", "application/json", "application/wasm", "image/svg+xml",
        "application/octet-stream", "application/manifest+json")
SUFFIXES = {"br": ".br", "gzip": ".gz"}
mimetypes.add_type("application/wasm", ".wasm")
mimetypes.add_type("application/manifest+json", ".webmanifest")
mimetypes.add_type("text/javascript", ".js")
mimetypes.add_type("text/javascript", ".mjs")


def site_file(site, url_path):
    """The real path of the file the request names inside site, or None: a folder stands for its
    index.html, and whatever resolves (links followed) outside site is not there."""
    path = url_path.split("?", 1)[0].split("#", 1)[0]
    parts = [unquote(p) for p in path.split("/") if p]
    if any(p == ".." or "\0" in p or "/" in p for p in parts):
        return None
    real = os.path.realpath(os.path.join(site, *parts))
    if os.path.isdir(real):
        real = os.path.realpath(os.path.join(real, "index.html"))
    if os.path.commonpath([real, site]) != site or not os.path.isfile(real):
        return None
    return real


class Handler(http.server.BaseHTTPRequestHandler):
    site = None
    cache = {}  # (path, mtime, encoding) -> bytes

    def do_HEAD(self):
        self.answer(head=True)

    def do_GET(self):
        self.answer(head=False)

    def answer(self, head):
        path = site_file(self.site, self.path)
        bare = self.path.split("?", 1)[0]
        if path and not bare.endswith("/") and os.path.basename(path) == "index.html" \
                and not bare.endswith("index.html"):
            # A folder's page, named without its slash: its relative links want the slash.
            self.send_response(301)
            self.send_header("Location", bare + "/")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if path is None:
            self.send_error(404, "Not found")
            return
        kind = mimetypes.guess_type(path)[0] or "application/octet-stream"
        accepted = {e.split(";")[0].strip() for e in self.headers.get("Accept-Encoding", "").split(",")}
        modified = os.stat(path).st_mtime_ns
        # A copy older than its file is left over from an earlier build.
        copies = {e: path + s for e, s in SUFFIXES.items()
                  if os.path.isfile(path + s) and os.stat(path + s).st_mtime_ns >= modified}
        encoding = None
        for name in ("br", "gzip"):
            if name in accepted and (name in copies or kind.startswith(TEXT) and (brotli or name != "br")):
                encoding = name
                break
        key = (path, modified, encoding, encoding in copies and os.stat(copies[encoding]).st_mtime_ns)
        body = self.cache.get(key)
        if body is None:
            with open(copies.get(encoding, path), "rb") as f:
                body = f.read()
            if encoding == "br" and encoding not in copies:
                body = brotli.compress(body)
            elif encoding == "gzip" and encoding not in copies:
                body = gzip.compress(body, mtime=0)
            self.cache[key] = body
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-cache")
        if kind.startswith(TEXT) or copies:
            self.send_header("Vary", "Accept-Encoding")
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.end_headers()
        if not head:
            try:
                self.wfile.write(body)
            except (BrokenPipeError, ConnectionResetError):
                pass  # the browser went away mid-file (a reload, a closed tab): nobody to tell

    def log_message(self, format, *args):
        pass  # a request is nobody's news here


def main():
    parser = argparse.ArgumentParser(description="Serves a static folder on 127.0.0.1.")
    parser.add_argument("site")
    parser.add_argument("--port", type=int, default=8000)
    parser.add_argument("--check", action="store_true", help="only tell whether the port is free")
    args = parser.parse_args()
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    except OSError as error:
        print(f"setup.sh web: port {args.port} on 127.0.0.1 is taken ({error.strerror}): "
              "--port N serves the game on another", file=sys.stderr)
        return 1
    if args.check:
        server.server_close()
        return 0
    Handler.site = os.path.realpath(args.site)
    print(f"The game is on http://127.0.0.1:{args.port}/ (Ctrl+C stops serving it).", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
