#!/usr/bin/env python3
"""Counts the network round trips between a Firebird client and server.

A TCP proxy on 127.0.0.1 in front of a Firebird server on 127.0.0.1. Each time the traffic turns
from the client's data to the server's data counts as one round trip, per connection and in
total; that is what a slow link costs, whatever the bytes. With --delay-ms each direction is held
back that long, to show what a link with that latency would cost in wall time.

Where the client sends its packets in the clear (wire encryption off on the client side), each
round trip is also put down to what the client asked for in it: the operation (prepare, execute,
fetch, blob steps, transaction start, commit) and, for the statement operations, the statement's
SQL text, read from the prepare and followed through the statement handle the server gave it.
Blob writes count for the statement executed after them, blob reads for the table the blob is
stored in. An encrypted stream is only counted.

The counts go as JSON to --out (or standard output) when the proxy stops: on SIGTERM or SIGINT,
or by itself after --max-seconds.

  roundtrip_proxy.py --target-port P --port-file F [--delay-ms D] [--max-seconds S] [--out FILE]
  roundtrip_proxy.py report SPANS BOOKED DOWNLOAD.json TRANSFER.json [RELATIONS]
      prints round trips per downloaded span (from the "-g" run's counts) and per booked row
      (the "-g -z" run's counts less the "-g" run's), by statement; RELATIONS, lines of a
      relation's number and name, names the tables of the blobs read
"""

import argparse
import asyncio
import json
import os
import re
import signal
import struct
import sys
import time

HOST = "127.0.0.1"

# Operation codes of the Firebird wire protocol (remote/protocol.h) that the client sends.
OPERATIONS = {
    1: "connect", 6: "disconnect", 19: "attach", 20: "create", 21: "detach",
    29: "transaction start", 30: "commit", 31: "rollback", 35: "open blob", 36: "blob get segment",
    37: "blob put segment", 38: "blob cancel", 39: "blob close", 40: "database info",
    42: "transaction info", 43: "blob info", 44: "blob put segments", 50: "commit retaining",
    56: "open blob", 57: "create blob", 61: "blob seek", 62: "allocate statement", 63: "execute",
    64: "execute immediate", 65: "fetch", 67: "free statement", 68: "prepare", 70: "statement info",
    76: "execute", 86: "rollback retaining", 92: "authentication", 93: "ping", 96: "wire crypt",
}
ALLOCATE, EXECUTE, EXEC_IMMEDIATE, FETCH, FREE = 62, 63, 64, 65, 67
PREPARE, INFO_SQL, EXECUTE2 = 68, 70, 76
# Packets the client holds back and sends in front of its next one, with their fixed sizes.
DEFERRED = {ALLOCATE: 8, FREE: 12, 38: 8, 39: 8}
STATEMENT_OPS = {EXECUTE, EXECUTE2, FETCH, INFO_SQL}
BLOB_WRITES = {57, 37, 44}
BLOB_OTHERS = {35, 56, 36, 38, 39, 43, 61}
OPEN_BLOB2 = 56
BLOB_OPENS = {35, OPEN_BLOB2}
RESPONSE = 9
WIRE_CRYPT = 96
NO_HANDLE = (0xFFFF, 0xFFFFFFFF)


def u32(data, pos):
    return struct.unpack_from(">I", data, pos)[0]


def xdr_string(data, pos):
    """The bytes of an XDR string at pos, and the position after it."""
    length = u32(data, pos)
    start = pos + 4
    return data[start:start + length], start + length + (-length % 4)


def skip_response(data, pos):
    """The position after the op_response packet at pos (handle, blob id, data, status vector)."""
    _, pos = xdr_string(data, pos + 16)
    while True:
        kind = u32(data, pos)
        pos += 4
        if kind == 0:
            return pos
        if kind in (2, 3, 5, 19):  # the texts of a status vector
            _, pos = xdr_string(data, pos)
        else:
            pos += 4


def short_sql(text):
    text = re.sub(r"\s+", " ", text.decode("latin-1")).strip()
    return text if len(text) <= 90 else text[:87] + "..."


class Connection:
    """One client's connection: its turns, and what each of the client's turns asked for."""

    def __init__(self, number, totals):
        self.number = number
        self.totals = totals  # (kind, statement) -> round trips, shared by all connections
        self.round_trips = 0
        self.bytes = {"client": 0, "server": 0}
        self.last = None
        self.client_turn = bytearray()
        self.server_turn = bytearray()
        self.statements = {}  # handle -> SQL text
        self.pending_allocation = None  # (response index, SQL) of a prepare of a new statement
        self.blob_writes = 0
        self.blob_owner = "(blobs)"
        self.readable = True

    def client_data(self, data):
        self.bytes["client"] += len(data)
        if self.last != "client":
            self.finish_server_turn()
            self.client_turn = bytearray()
        self.last = "client"
        if len(self.client_turn) < 65536:
            self.client_turn += data

    def server_data(self, data):
        self.bytes["server"] += len(data)
        if self.last == "client":
            self.round_trips += 1
            kind, statement = self.classify()
            if kind:
                self.totals_add(kind, statement, 1)
            self.server_turn = bytearray()
        self.last = "server"
        if len(self.server_turn) < 65536:
            self.server_turn += data

    def classify(self):
        """What the client's finished turn asked for: (kind, statement)."""
        data = bytes(self.client_turn)
        if not self.readable:
            return "(encrypted)", ""
        if len(data) < 4:
            return "(unreadable)", ""
        pos, index, allocated = 0, 0, None
        op = u32(data, 0)
        try:
            while pos + 4 <= len(data):
                op = u32(data, pos)
                size = DEFERRED.get(op)
                if size is None or pos + size >= len(data):
                    break
                if op == ALLOCATE:
                    allocated = index
                pos, index = pos + size, index + 1
            return self.classify_operation(data, pos, op, allocated)
        except (struct.error, IndexError):
            return OPERATIONS.get(op, f"operation {op}"), ""

    def classify_operation(self, data, pos, op, allocated):
        if op not in OPERATIONS:
            # Past the handshake every packet starts with a known operation; anything else
            # is the encrypted stream.
            self.readable = False
            return "(encrypted)", ""
        if op == WIRE_CRYPT:
            self.readable = False
        if op in (PREPARE, EXEC_IMMEDIATE):
            handle = u32(data, pos + 8)
            sql, _ = xdr_string(data, pos + 16)
            text = short_sql(sql)
            if op == PREPARE:
                if handle in NO_HANDLE and allocated is not None:
                    self.pending_allocation = (allocated, text)
                else:
                    self.statements[handle] = text
            return OPERATIONS[op], text
        if op in STATEMENT_OPS:
            text = self.statements.get(u32(data, pos + 4), "(unknown statement)")
            if op != FETCH and self.blob_writes:
                self.totals_add("blob write", text, self.blob_writes)
                self.blob_writes = 0
            return ("fetch" if op == FETCH else OPERATIONS[op]), text
        if op in BLOB_WRITES or (op in BLOB_OTHERS and self.blob_writes):
            # Counted for the statement that will take the blob.
            self.blob_writes += 1
            return None, None
        if op in BLOB_OPENS:
            # A stored blob's id starts with the number of its table.
            _, after = xdr_string(data, pos + 4) if op == OPEN_BLOB2 else (b"", pos + 4)
            self.blob_owner = f"(blobs of relation {u32(data, after + 4)})"
        if op in BLOB_OTHERS:
            return "blob read", self.blob_owner
        return OPERATIONS[op], ""

    def totals_add(self, kind, statement, amount):
        key = (kind, statement)
        self.totals[key] = self.totals.get(key, 0) + amount

    def finish_server_turn(self):
        """Takes the handle of a statement allocated in the client's last turn from the reply."""
        if self.pending_allocation is None:
            return
        index, text = self.pending_allocation
        self.pending_allocation = None
        data = bytes(self.server_turn)
        try:
            pos = 0
            for _ in range(index):
                pos = skip_response(data, pos)
            if u32(data, pos) == RESPONSE:
                self.statements[u32(data, pos + 4)] = text
        except (struct.error, IndexError):
            pass

    def close(self):
        self.finish_server_turn()
        if self.blob_writes:
            self.totals_add("blob write", "(no statement)", self.blob_writes)
            self.blob_writes = 0


class Proxy:
    def __init__(self, args):
        self.args = args
        self.connections = []
        self.totals = {}
        self.started = time.monotonic()
        self.stopped = asyncio.Event()

    async def pipe(self, reader, writer, note):
        """Forwards one direction, each chunk held back by the delay, in order."""
        delay = self.args.delay_ms / 1000.0
        if delay <= 0:
            await self.forward(reader, writer, note)
            return
        queue = asyncio.Queue()

        async def send():
            while True:
                due, data = await queue.get()
                if data is None:
                    break
                wait = due - time.monotonic()
                if wait > 0:
                    await asyncio.sleep(wait)
                writer.write(data)
                await writer.drain()

        sender = asyncio.create_task(send())
        try:
            while True:
                data = await reader.read(65536)
                if not data:
                    break
                note(data)
                await queue.put((time.monotonic() + delay, data))
        finally:
            await queue.put((0, None))
            try:
                await sender
            except (ConnectionError, OSError):
                pass
            try:
                writer.write_eof()
            except (OSError, RuntimeError):
                pass

    @staticmethod
    async def forward(reader, writer, note):
        """Forwards one direction at once."""
        try:
            while True:
                data = await reader.read(65536)
                if not data:
                    break
                note(data)
                writer.write(data)
                await writer.drain()
        finally:
            try:
                writer.write_eof()
            except (OSError, RuntimeError):
                pass

    async def serve(self, client_reader, client_writer):
        connection = Connection(len(self.connections) + 1, self.totals)
        self.connections.append(connection)
        try:
            server_reader, server_writer = await asyncio.open_connection(
                HOST, self.args.target_port)
        except OSError:
            client_writer.close()
            return
        try:
            await asyncio.gather(
                self.pipe(client_reader, server_writer, connection.client_data),
                self.pipe(server_reader, client_writer, connection.server_data),
                return_exceptions=True)
        except asyncio.CancelledError:
            pass  # the proxy stops with the connection still open
        finally:
            connection.close()
            server_writer.close()
            client_writer.close()

    async def run(self):
        server = await asyncio.start_server(self.serve, HOST, 0)
        port = server.sockets[0].getsockname()[1]
        temporary = self.args.port_file + ".new"
        with open(temporary, "w") as file:
            file.write(f"{port}\n")
        os.replace(temporary, self.args.port_file)
        loop = asyncio.get_running_loop()
        for signum in (signal.SIGTERM, signal.SIGINT):
            loop.add_signal_handler(signum, self.stopped.set)
        try:
            await asyncio.wait_for(self.stopped.wait(), self.args.max_seconds)
        except asyncio.TimeoutError:
            pass
        server.close()
        for connection in self.connections:
            connection.close()
        self.write()

    def write(self):
        result = {
            "round_trips": sum(c.round_trips for c in self.connections),
            "delay_ms": self.args.delay_ms,
            "seconds": round(time.monotonic() - self.started, 3),
            "connections": [{"round_trips": c.round_trips, "client_bytes": c.bytes["client"],
                             "server_bytes": c.bytes["server"]} for c in self.connections],
            "by_statement": [{"kind": kind, "statement": statement, "round_trips": count}
                             for (kind, statement), count in self.totals.items() if kind],
        }
        text = json.dumps(result, indent=1) + "\n"
        if self.args.out:
            with open(self.args.out, "w") as file:
                file.write(text)
        else:
            sys.stdout.write(text)


# The report's columns: what the round trips of a statement were for.
COLUMNS = ("prepare", "execute", "fetch", "blob", "other")
COLUMN_OF = {"prepare": "prepare", "execute": "execute", "execute immediate": "execute",
             "statement info": "execute", "fetch": "fetch", "blob write": "blob",
             "blob read": "blob"}


def by_key(counts):
    return {(row["kind"], row["statement"]): row["round_trips"] for row in counts["by_statement"]}


def report(spans, booked, download_file, transfer_file, relations_file=None):
    with open(download_file) as file:
        download = json.load(file)
    with open(transfer_file) as file:
        transfer = json.load(file)
    names = {}
    if relations_file:
        with open(relations_file) as file:
            names = dict(line.split() for line in file if len(line.split()) == 2)

    def named(counts):
        result = {}
        for (kind, statement), count in counts.items():
            found = re.fullmatch(r"\(blobs of relation (\d+)\)", statement)
            if found and found.group(1) in names:
                statement = f"(blobs of {names[found.group(1)]})"
            result[(kind, statement)] = result.get((kind, statement), 0) + count
        return result

    down, both = named(by_key(download)), named(by_key(transfer))
    booking = {key: both.get(key, 0) - down.get(key, 0) for key in set(down) | set(both)}

    def table(title, counts, total, per, unit):
        print(f"{title}: {total} round trips, {total / per if per else 0:.2f} per {unit}")
        rows = {}
        for (kind, statement), count in counts.items():
            row = rows.setdefault(statement or kind, dict.fromkeys(COLUMNS, 0))
            row[COLUMN_OF.get(kind, "other")] += count
        rows = {label: row for label, row in rows.items() if any(row.values())}
        if not rows:
            return
        print(f"  {'per ' + unit:>18} {'all':>6} " + " ".join(f"{c:>7}" for c in COLUMNS)
              + "  statement (or what else)")
        for label, row in sorted(rows.items(), key=lambda item: -sum(item[1].values())):
            count = sum(row.values())
            print(f"  {count / per if per else 0:18.3f} {count:6d} "
                  + " ".join(f"{row[c] or '':>7}" for c in COLUMNS) + f"  {label}")

    table(f"-g ({spans} spans)", down, download["round_trips"], spans, "span")
    print()
    table(f"-g -z less -g ({booked} booked ZEITDAT rows)", booking,
          transfer["round_trips"] - download["round_trips"], booked, "booked row")


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "report":
        if len(sys.argv) not in (6, 7):
            sys.exit(__doc__)
        report(int(sys.argv[2]), int(sys.argv[3]), *sys.argv[4:])
        return
    parser = argparse.ArgumentParser(description="Counts the round trips to a Firebird server.")
    parser.add_argument("--target-port", type=int, required=True)
    parser.add_argument("--port-file", required=True, help="where the proxy's port is written")
    parser.add_argument("--delay-ms", type=float, default=0.0)
    parser.add_argument("--max-seconds", type=float, default=3600.0)
    parser.add_argument("--out", help="the counts' file (default: standard output)")
    asyncio.run(Proxy(parser.parse_args()).run())


if __name__ == "__main__":
    main()
