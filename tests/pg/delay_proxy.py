#!/usr/bin/python3
"""A desk far from its server, on loopback: a TCP proxy that holds every chunk for half a round
trip in each direction, keeping their order, and counts round trips: the times the client speaks
again after the server has spoken (or first).

    delay_proxy.py RTT_MS TARGET COUNT_FILE

TARGET is a Unix socket path (a test cluster's DIR/.s.PGSQL.5432) or host:port. The proxy prints
the port it listens on (127.0.0.1), then serves until it is ended; COUNT_FILE always holds the
round trips counted so far, over every connection."""
import asyncio
import os
import sys

rtt_ms, target, count_file = int(sys.argv[1]), sys.argv[2], sys.argv[3]
round_trips = 0


def write_count():
    with open(count_file + ".new", "w") as out:
        out.write(f"{round_trips}\n")
    os.replace(count_file + ".new", count_file)


def count():
    global round_trips
    round_trips += 1
    write_count()


async def pipe(reader, writer, from_client, state):
    loop = asyncio.get_running_loop()
    held = asyncio.Queue()

    async def deliver():
        while True:
            due, data = await held.get()
            if data is None:
                break
            await asyncio.sleep(max(0.0, due - loop.time()))
            writer.write(data)
            await writer.drain()
        writer.close()

    delivering = asyncio.create_task(deliver())
    while data := await reader.read(65536):
        if from_client and state["last"] != "client":
            count()
        state["last"] = "client" if from_client else "server"
        await held.put((loop.time() + rtt_ms / 2000.0, data))
    await held.put((0, None))
    try:
        await delivering
    except (ConnectionError, OSError):
        pass


async def serve(client_reader, client_writer):
    try:
        if target.startswith("/"):
            server_reader, server_writer = await asyncio.open_unix_connection(target)
        else:
            host, port = target.rsplit(":", 1)
            server_reader, server_writer = await asyncio.open_connection(host, int(port))
    except OSError:
        client_writer.close()
        return
    state = {"last": None}
    await asyncio.gather(pipe(client_reader, server_writer, True, state),
                         pipe(server_reader, client_writer, False, state), return_exceptions=True)


async def main():
    write_count()
    server = await asyncio.start_server(serve, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


asyncio.run(main())
