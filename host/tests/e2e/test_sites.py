#!/usr/bin/env python3
"""The end-to-end test's own web sites on loopback: one HTTPS port whose
certificate (from the test's CA) names every HTTPS test host, one plain-HTTP
port. Each page names the host it was asked for; each request is reported on
standard output, so the test can tell which browser reached which site.
"/with-image?from=<host>" embeds "/pixel.png" of that host on the HTTPS port
and says in the page whether the image loaded."""
import argparse
import base64
import http.server
import ssl
import sys
import threading


class Site(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        host = (self.headers.get("Host") or "").split(":")[0]
        agent = self.headers.get("User-Agent", "")
        print(f"REQUEST {self.server.scheme} {host} {self.path} {agent}", flush=True)
        path, _, query = self.path.partition("?")
        content_type = "text/html; charset=utf-8"
        if path == "/pixel.png":
            body, content_type = PIXEL, "image/png"
        else:
            image = ""
            if path == "/with-image":
                source = query.partition("from=")[2].split("&")[0]
                # Set before the load event, so a DOM dumped at load shows it.
                image = (f"<p id=\"image\">image:pending</p><img src=\"https://{source}:"
                         f"{self.server.https_port}/pixel.png\" onload=\"seen(this)\" "
                         "onerror=\"seen(this)\">")
            body = (f"<!DOCTYPE html><html><head><title>Test site {host}</title>"
                    "<script>function seen(img) { document.getElementById('image').textContent = "
                    "img.naturalWidth > 0 ? 'image:loaded' : 'image:failed'; }</script></head>"
                    f"<body><h1 id=\"site\">test-site:{host}</h1>{image}"
                    # What the browser spoke to its next hop (the proxy, while one is set).
                    "<p id=\"protocol\"></p><script>document.getElementById('protocol').textContent="
                    "'protocol:' + performance.getEntriesByType('navigation')[0].nextHopProtocol;</script>"
                    "</body></html>\n").encode()
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


# A 1x1 PNG: an image that loads whenever it is let through.
PIXEL = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==")


def serve(scheme, context=None, https_port=0):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Site)
    server.scheme = scheme
    server.https_port = https_port or server.server_address[1]
    server.daemon_threads = True
    if context:
        # The handshake runs in the request's thread at its first read, so a
        # client that stalls in it holds up no other.
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True, help="leaf then CA, PEM")
    parser.add_argument("--key", required=True)
    args = parser.parse_args()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    https = serve("https", context)
    http_port = serve("http", https_port=https)
    print(f"PORTS {https} {http_port}", flush=True)
    # Until the test closes our standard input or ends us.
    sys.stdin.read()


if __name__ == "__main__":
    main()
