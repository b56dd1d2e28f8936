#!/usr/bin/python3
"""A webhook receiver for the tests, on 127.0.0.1: prints its port, then answers each POST with the
next of the given answers (the last one again once they run out) and appends the request (answer
given, path, headers, body) as one JSON line to the record file. An answer is a status; 0: no answer
for a minute; 302:/there or 307:/there: that redirect; trickle: 200 and a body of a byte every half
second. With a certificate and its key file after the answers it speaks HTTPS."""
import http.server, json, ssl, sys, time

record, answers = sys.argv[1], sys.argv[2].split(",")
calls = 0

class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        global calls
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        answer = answers[min(calls, len(answers) - 1)]
        calls += 1
        status, _, location = answer.partition(":")
        with open(record, "a", encoding="utf-8") as f:
            f.write(json.dumps({"status": int(status) if status.isdigit() else status, "path": self.path,
                                "headers": dict(self.headers), "body": body.decode("utf-8")},
                               ensure_ascii=False) + "\n")
        if status == "0":
            time.sleep(60)
            return
        if status == "trickle":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            for _ in range(100):
                self.wfile.write(b"x")
                self.wfile.flush()
                time.sleep(0.5)
            return
        self.send_response(int(status))
        if location:
            self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    do_GET = do_POST

    def log_message(self, *args):
        pass

server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
if len(sys.argv) > 4:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[3], sys.argv[4])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
