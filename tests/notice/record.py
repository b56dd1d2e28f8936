#!/usr/bin/python3
"""A gateway command for the tests: appends one JSON line per call to the file named by its first
argument (arguments, standard input, the ACADEMY_* and PGPASS* environment). With RECORD_FAIL_FIRST=n set, the
first n calls fail with a line on standard error; with RECORD_SLEEP=s set, it sleeps s seconds first;
with RECORD_LOCK=database:s set, another program holds the database's write lock from before the call
ends until s seconds later; with RECORD_EXIT=n set, each call ends with a line on standard error and
status n; with RECORD_RAISE=text set, each call fails with a Python traceback ending in text."""
import fcntl, json, os, sqlite3, sys, time


def hold_write_lock(database, seconds):
    ready, told = os.pipe()
    if os.fork() == 0:
        devnull = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(devnull, fd)
        db = sqlite3.connect(database, timeout=30, isolation_level=None)
        db.execute("begin immediate")
        os.write(told, b"x")
        time.sleep(seconds)
        db.execute("commit")
        os._exit(0)
    os.read(ready, 1)


if os.environ.get("RECORD_LOCK"):
    database, seconds = os.environ["RECORD_LOCK"].rsplit(":", 1)
    hold_write_lock(database, float(seconds))
if os.environ.get("RECORD_SLEEP"):
    time.sleep(float(os.environ["RECORD_SLEEP"]))
out = sys.argv[1]
stdin = sys.stdin.buffer.read().decode("utf-8")
env = {k: v for k, v in os.environ.items() if k.startswith(("ACADEMY_", "PGPASS"))}
with open(out, "a", encoding="utf-8") as f:
    fcntl.flock(f, fcntl.LOCK_EX)
    f.write(json.dumps({"args": sys.argv[2:], "stdin": stdin, "env": env}, ensure_ascii=False) + "\n")
    f.flush()
calls = sum(1 for _ in open(out, encoding="utf-8"))
if os.environ.get("RECORD_RAISE"):
    raise RuntimeError(os.environ["RECORD_RAISE"])
if os.environ.get("RECORD_EXIT"):
    sys.stderr.write("refused by the gateway\n")
    sys.exit(int(os.environ["RECORD_EXIT"]))
if calls <= int(os.environ.get("RECORD_FAIL_FIRST", "0")):
    sys.stderr.write("gateway busy %d\nsecond line\n" % calls)
    sys.exit(3)
