#!/usr/bin/python3
"""The Linux side of the Windows tests under Wine: a Windows program cannot start Linux programs, so
the tests ask this bridge on 127.0.0.1 to run a host tool (openpyxl's reader, the webhook receiver)
for them. One JSON line per request and answer:
  {"op": "run", "program": p, "args": [...], "timeout": s} -> {"exit": n, "stdout": b64, "stderr": b64}
  {"op": "start", "program": p, "args": [...]}             -> {"id": n, "line": first line of its output}
  {"op": "stop", "id": n}                                  -> {}
Arguments that are Windows paths (C:/..., Z:\\...) are turned into the host's paths through the Wine
prefix's drive links. Writes its port to the file named by its first argument."""
import base64, json, os, re, socketserver, subprocess, sys, threading

prefix = os.environ["WINEPREFIX"]
started = {}
lock = threading.Lock()
drive_path = re.compile(r"^([A-Za-z]):[\\/](.*)$", re.S)


def host_path(arg):
    m = drive_path.match(arg)
    if not m:
        return arg
    root = os.path.realpath(os.path.join(prefix, "dosdevices", m.group(1).lower() + ":"))
    return os.path.join(root, m.group(2).replace("\\", "/"))


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        for line in self.rfile:
            request = json.loads(line)
            self.wfile.write((json.dumps(self.answer(request)) + "\n").encode())
            self.wfile.flush()

    def answer(self, request):
        command = [request.get("program", "")] + [host_path(a) for a in request.get("args", [])]
        if request["op"] == "run":
            try:
                done = subprocess.run(command, capture_output=True, timeout=request.get("timeout", 60))
                return {"exit": done.returncode, "stdout": base64.b64encode(done.stdout).decode(),
                        "stderr": base64.b64encode(done.stderr).decode()}
            except (OSError, subprocess.TimeoutExpired) as error:
                return {"exit": -1, "stdout": "", "stderr": base64.b64encode(str(error).encode()).decode()}
        if request["op"] == "start":
            process = subprocess.Popen(command, stdout=subprocess.PIPE)
            first = process.stdout.readline().decode().strip()
            with lock:
                started[process.pid] = process
            return {"id": process.pid, "line": first}
        if request["op"] == "stop":
            with lock:
                process = started.pop(request["id"], None)
            if process:
                process.kill()
                process.wait()
            return {}
        return {"error": "unknown op"}


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


with Server(("127.0.0.1", 0), Handler) as server:
    with open(sys.argv[1], "w") as f:
        f.write(str(server.server_address[1]))
    try:
        server.serve_forever()
    finally:
        for process in started.values():
            process.kill()
