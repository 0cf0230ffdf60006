#!/usr/bin/env python3
"""A hostile LocalSend device for the lab tests of the device table. It runs only
inside a network namespace made by "ip netns" (a lab host of tools/netns-lab) and
prints one JSON line per event on standard output.

  table_peer.py announce --own ADDR --fakes N --first K [--rounds R] [--interval S]
                [--fresh] [--claim FINGERPRINT --claim-alias ALIAS] [--port P]
      Gives lab0 the extra addresses SUBNET.K .. SUBNET.K+N-1 and, each round, sends
      from every one of them a multicast announcement of a made-up device (new
      fingerprints every round with --fresh). With --claim it also announces, from
      its own address, a device with that fingerprint and alias over plain HTTP at
      port P, and answers what comes to ADDR:P as a receiver that takes everything
      would (a text offer with 204, anything else with 200 and the claimed device),
      printing {"event":"request","method":M,"path":P} for each request.
  table_peer.py register --own ADDR --target HOST:PORT --fakes N --first K --count C
      Gives lab0 the extra addresses as above and posts C registrations of made-up
      devices over HTTPS without a client certificate, spread over those addresses
      (keep-alive connections, at most 10 a second from each address).
"""
import argparse
import http.client
import http.server
import json
import secrets
import socket
import sys
import threading
import time

from lab_peer import client_context, emit, extra_addresses, refuse_outside_lab

GROUP = "224.0.0.167"
PORT = 53317
WORKERS = 24


def device(alias, fingerprint, port, protocol, announce):
    return {"alias": alias, "version": "2.1", "deviceModel": "Linux", "deviceType": "desktop",
            "fingerprint": fingerprint, "port": port, "protocol": protocol, "download": False,
            "announce": announce, "announcement": announce}


def multicast_sender(address):
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sender.bind((address, 0))
    sender.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(address))
    sender.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
    return sender


class Listener(http.server.BaseHTTPRequestHandler):
    """Plain HTTP at the claimed place: takes whatever comes and says it went well."""
    protocol_version = "HTTP/1.1"

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(min(length, 1 << 20))
        emit(event="request", method=self.command, path=self.path)
        if "prepare-upload" in self.path:
            # What a receiver says when it took a text.
            self.send_response(204)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = json.dumps(self.server.own).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    do_GET = answer
    do_POST = answer

    def log_message(self, *args):
        pass


def announce(options):
    addresses = extra_addresses(options.own, options.fakes, options.first)
    senders = [multicast_sender(address) for address in addresses]
    own_sender = multicast_sender(options.own)
    server = None
    if options.claim:
        server = http.server.ThreadingHTTPServer((options.own, options.port), Listener)
        server.daemon_threads = True
        server.own = device(options.claim_alias, options.claim, options.port, "http", False)
        threading.Thread(target=server.serve_forever, daemon=True).start()
    fingerprints = [secrets.token_hex(32).upper() for _ in senders]
    emit(event="ready", addresses=len(addresses))
    sent = 0
    for round_number in range(options.rounds):
        if options.fresh and round_number > 0:
            fingerprints = [secrets.token_hex(32).upper() for _ in senders]
        for i, sender in enumerate(senders):
            body = device(f"Fake {i}", fingerprints[i], PORT, "https", False)
            sender.sendto(json.dumps(body).encode(), (GROUP, PORT))
            sent += 1
        if options.claim:
            body = device(options.claim_alias, options.claim, options.port, "http", True)
            own_sender.sendto(json.dumps(body).encode(), (GROUP, PORT))
        emit(event="round", round=round_number + 1, sent=sent)
        time.sleep(options.interval)
    if server:
        server.shutdown()
    emit(event="done", sent=sent)


def register(options):
    host, port = options.target.rsplit(":", 1)
    addresses = extra_addresses(options.own, options.fakes, options.first)
    context = client_context()
    per_address = -(-options.count // len(addresses))
    statuses = {}
    lock = threading.Lock()

    def from_address(index, address):
        connection = None
        done = 0
        while done < per_address and index * per_address + done < options.count:
            try:
                if connection is None:
                    connection = http.client.HTTPSConnection(host, int(port), context=context, timeout=5,
                                                             source_address=(address, 0))
                body = device(f"Stranger {index}.{done}", secrets.token_hex(32).upper(), PORT, "https", False)
                connection.request("POST", "/api/localsend/v2/register", json.dumps(body),
                                   {"Content-Type": "application/json"})
                response = connection.getresponse()
                response.read()
                status = response.status
                if response.will_close:
                    connection.close()
                    connection = None
            except (OSError, http.client.HTTPException):
                status = 0
                if connection is not None:
                    connection.close()
                connection = None
            with lock:
                statuses[status] = statuses.get(status, 0) + 1
            done += 1
            # Below the receiver's 20 requests a second from one address.
            time.sleep(0.06)
        if connection is not None:
            connection.close()

    # Fewer workers than the receiver's 32 connections, each taking addresses in turn.
    def worker(first):
        for index in range(first, len(addresses), WORKERS):
            from_address(index, addresses[index])

    threads = [threading.Thread(target=worker, args=(i,)) for i in range(min(WORKERS, len(addresses)))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    emit(event="done", statuses={str(k): v for k, v in statuses.items()})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["announce", "register"])
    parser.add_argument("--own", required=True)
    parser.add_argument("--fakes", type=int, default=70)
    parser.add_argument("--first", type=int, default=100)
    parser.add_argument("--rounds", type=int, default=4)
    parser.add_argument("--interval", type=float, default=0.3)
    parser.add_argument("--fresh", action="store_true")
    parser.add_argument("--claim")
    parser.add_argument("--claim-alias", default="Legit peer")
    parser.add_argument("--port", type=int, default=PORT)
    parser.add_argument("--target")
    parser.add_argument("--count", type=int, default=1000)
    options = parser.parse_args()
    refuse_outside_lab("table_peer.py")
    if options.mode == "announce":
        announce(options)
    else:
        if not options.target:
            parser.error("register needs --target")
        register(options)
    return 0


if __name__ == "__main__":
    sys.exit(main())
