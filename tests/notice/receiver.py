#!/usr/bin/python3
"""A webhook receiver for the tests, on 127.0.0.1: prints its port, then answers each POST with the
next of the given statuses (the last one again once they run out; 0: no answer for a minute) and
appends the request (status given, headers, body) as one JSON line to the record file."""
import http.server, json, sys, time

record, statuses = sys.argv[1], [int(s) for s in sys.argv[2].split(",")]
calls = 0

class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        global calls
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        status = statuses[min(calls, len(statuses) - 1)]
        calls += 1
        with open(record, "a", encoding="utf-8") as f:
            f.write(json.dumps({"status": status, "path": self.path, "headers": dict(self.headers),
                                "body": body.decode("utf-8")}, ensure_ascii=False) + "\n")
        if status == 0:
            time.sleep(60)
            return
        self.send_response(status)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass

server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
