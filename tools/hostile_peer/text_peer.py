#!/usr/bin/env python3
"""A hostile LocalSend device whose words try to act on the screen that shows them:
its alias, device model, version, file names and texts hold ESC and 8-bit (C1)
escape sequences, a right-to-left override and zero-width characters. It runs only
inside a network namespace made by "ip netns" (a lab host of tools/netns-lab) and
prints one JSON line per event on standard output.

  text_peer.py announce --own ADDR
      Answers every announcement heard on lab0 with a multicast announcement of the
      hostile device (and sends one at once), until its input ends.
  text_peer.py send --to HOST:PORT [--text-only]
      Offers the receiver there one file with a hostile name (and uploads it when
      accepted), then one hostile text, over HTTPS without a client certificate;
      with --text-only only the text.
"""
import argparse
import http.client
import json
import select
import socket
import struct
import sys

from lab_peer import client_context, emit, refuse_outside_lab

GROUP = "224.0.0.167"
PORT = 53317
API = "/api/localsend/v2/"

# ESC[2J clears the screen, U+009B is the 8-bit CSI, ESC]0; sets the window title,
# U+202E turns the rest around, U+200B and U+FEFF take no room, U+2066 isolates.
HOSTILE = "Legit\u200bpeer\x1b[2J\u009b31m\x1b]0;owned\x07\u202etxt\ufeff\u2066\x7f"
FILE_NAME = "e\u009b31mf\u202etxt.exe\u200b.txt"
FILE_CONTENT = b"hostile file"
# ESC[201~ ends a bracketed paste; ESC]52 writes the terminal's clipboard.
TEXT = "hi\x1b[201~\x1b]52;c;ZXZpbA==\x07\u009b2J\u202eevil\u200b\r\nsecond\u2028line"
FINGERPRINT = "H0571LE" + "0" * 57


def info(announce):
    return {"alias": HOSTILE, "version": "2.1\u202e", "deviceModel": HOSTILE, "deviceType": "desktop",
            "fingerprint": FINGERPRINT, "port": PORT, "protocol": "https", "download": False,
            "announce": announce, "announcement": announce}


def announce(own):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("", PORT))
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                    struct.pack("4s4s", socket.inet_aton(GROUP), socket.inet_aton(own)))
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(own))
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 1)
    answer = json.dumps(info(False)).encode()
    sock.sendto(answer, (GROUP, PORT))
    emit(event="ready")
    while True:
        ready, _, _ = select.select([sock, sys.stdin], [], [])
        if sys.stdin in ready and not sys.stdin.readline():
            return
        if sock not in ready:
            continue
        data, source = sock.recvfrom(65536)
        try:
            heard = json.loads(data)
        except ValueError:
            continue
        if not isinstance(heard, dict) or heard.get("fingerprint") == FINGERPRINT:
            continue
        if heard.get("announce") is True or heard.get("announcement") is True:
            sock.sendto(answer, (GROUP, PORT))
            emit(event="answered", source=source[0])


def post(host, port, path, body, content_type="application/json"):
    connection = http.client.HTTPSConnection(host, port, timeout=20, context=client_context())
    try:
        connection.request("POST", path, body=body, headers={"Content-Type": content_type})
        answer = connection.getresponse()
        return answer.status, answer.read()
    finally:
        connection.close()


def send(to, text_only):
    host, port = to.rsplit(":", 1)
    port = int(port)
    sender = info(False)
    del sender["announce"], sender["announcement"]
    files = {"f": {"id": "f", "fileName": FILE_NAME, "size": len(FILE_CONTENT), "fileType": "text/plain"}}
    status, body = (0, b"") if text_only else post(host, port, API + "prepare-upload", json.dumps({"info": sender, "files": files}))
    emit(event="prepared", status=status)
    if status == 200:
        accepted = json.loads(body)
        target = "%supload?sessionId=%s&fileId=f&token=%s" % (API, accepted["sessionId"], accepted["files"]["f"])
        status, _ = post(host, port, target, FILE_CONTENT, "application/octet-stream")
        emit(event="uploaded", status=status)
    text = {"t": {"id": "t", "fileName": "message.txt", "size": len(TEXT.encode()), "fileType": "text/plain",
                  "preview": TEXT}}
    status, _ = post(host, port, API + "prepare-upload", json.dumps({"info": sender, "files": text}))
    emit(event="texted", status=status)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["announce", "send"])
    parser.add_argument("--own")
    parser.add_argument("--to")
    parser.add_argument("--text-only", action="store_true")
    arguments = parser.parse_args()
    refuse_outside_lab("text_peer.py")
    if arguments.mode == "announce":
        announce(arguments.own)
    else:
        send(arguments.to, arguments.text_only)


if __name__ == "__main__":
    main()
