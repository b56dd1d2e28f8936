#!/usr/bin/env python3
"""Prints the time (µs since the epoch) of every opening of one file, a line each, until killed.

The alarm sound is opened afresh for each play that follows a stopped one, so the openings show
when plays start. Usage: watch_opens.py <file> (writes to standard output, line-buffered)."""
import ctypes
import os
import struct
import sys
import time

IN_OPEN = 0x20
libc = ctypes.CDLL(None, use_errno=True)
fd = libc.inotify_init()
if fd < 0 or libc.inotify_add_watch(fd, os.fsencode(sys.argv[1]), IN_OPEN) < 0:
    sys.exit("inotify: " + os.strerror(ctypes.get_errno()))
print("watching", flush=True)
while True:
    data = os.read(fd, 4096)
    stamp = time.time_ns() // 1000
    offset = 0
    while offset < len(data):
        _, mask, _, length = struct.unpack_from("iIII", data, offset)
        offset += 16 + length
        if mask & IN_OPEN:
            print(stamp, flush=True)
