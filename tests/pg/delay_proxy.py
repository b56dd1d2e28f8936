#!/usr/bin/python3
"""A desk far from its server, on loopback: a TCP proxy that holds every chunk for half a round
trip in each direction, keeping their order, and counts round trips: the times the client speaks
again after the server has spoken (or first).

    delay_proxy.py RTT_MS TARGET COUNT_FILE

TARGET is a Unix socket path (a test cluster's DIR/.s.PGSQL.5432) or host:port. The proxy prints
the port it listens on (127.0.0.1), then serves until it is ended; COUNT_FILE always holds the
round trips counted so far over every connection, then on a line each, those of each connection
in the order they came."""
import asyncio
import os
import sys

rtt_ms, target, count_file = int(sys.argv[1]), sys.argv[2], sys.argv[3]
connections = []  # round trips of each


def write_count():
    with open(count_file + ".new", "w") as out:
        out.write("".join(f"{n}\n" for n in [sum(connections)] + connections))
    os.replace(count_file + ".new", count_file)


def count(connection):
    connections[connection] += 1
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
            count(state["connection"])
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
    connections.append(0)
    state = {"last": None, "connection": len(connections) - 1}
    await asyncio.gather(pipe(client_reader, server_writer, True, state),
                         pipe(server_reader, client_writer, False, state), return_exceptions=True)


async def main():
    write_count()
    server = await asyncio.start_server(serve, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


asyncio.run(main())
