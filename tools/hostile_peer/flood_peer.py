#!/usr/bin/env python3
"""LocalSend senders for floods against a receiver: a real device that sends one text
or one request, and a hostile one that sends texts under another device's name and
fingerprint, or requests it cancels half a second after making them, each from an
address of its own. It runs only inside a network namespace made by "ip netns" (a lab
host of tools/netns-lab), adds the extra addresses it sends from to lab0 there, and
prints one JSON line per event on standard output.

  flood_peer.py text --to HOST:PORT --alias A --text T [--certified] [--claim F]
      One text; with --certified over TLS with a certificate of its own (the fingerprint
      it gives is that certificate's, or F with --claim), else without one, claiming
      --fingerprint.
  flood_peer.py request --to HOST:PORT --alias A [--claim F]
      One request for a small file, certified (giving F as its fingerprint with
      --claim); waits for the answer (at most 60 s).
  Both print {"event":"answered","status":N,"message":M,"fingerprint":F}, M being the
  message of an error answer.
  flood_peer.py texts --to HOST:PORT --own ADDR --count N --alias A --fingerprint F
      One text each from N extra addresses, no certificate, claiming F.
  flood_peer.py cancels --to HOST:PORT --own ADDR --count N
      One request each from N extra addresses, each with a certificate of its own,
      closed 0.5 s after it was made.
"""
import argparse
import http.client
import json
import tempfile
import time

from lab_peer import certificate, client_context, emit, extra_addresses, refuse_outside_lab

API = "/api/localsend/v2/"


def connect(to, source=None, cert=None):
    host, port = to.rsplit(":", 1)
    return http.client.HTTPSConnection(host, int(port), timeout=60, context=client_context(cert),
                                       source_address=(source, 0) if source else None)


def info(alias, fingerprint):
    return {"alias": alias, "version": "2.1", "deviceModel": "Linux", "deviceType": "desktop",
            "fingerprint": fingerprint, "port": 53317, "protocol": "https", "download": False}


def text_body(alias, fingerprint, text):
    files = {"t": {"id": "t", "fileName": "message.txt", "size": len(text.encode()), "fileType": "text/plain",
                   "preview": text}}
    return json.dumps({"info": info(alias, fingerprint), "files": files})


def file_body(alias, fingerprint):
    files = {"f": {"id": "f", "fileName": "photo.jpg", "size": 10, "fileType": "image/jpeg"}}
    return json.dumps({"info": info(alias, fingerprint), "files": files})


def post(connection, body):
    """The answer's status and the message of its error body ("" for none)."""
    connection.request("POST", API + "prepare-upload", body=body, headers={"Content-Type": "application/json"})
    answer = connection.getresponse()
    text = answer.read()
    try:
        message = json.loads(text).get("message", "") if answer.status >= 400 else ""
    except (ValueError, AttributeError):
        message = ""
    return answer.status, message


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["text", "request", "texts", "cancels"])
    parser.add_argument("--to", required=True)
    parser.add_argument("--own")
    parser.add_argument("--count", type=int, default=1)
    parser.add_argument("--alias", default="Hostile")
    parser.add_argument("--fingerprint", default="0" * 64)
    parser.add_argument("--text", default="hello")
    parser.add_argument("--certified", action="store_true")
    parser.add_argument("--claim")
    arguments = parser.parse_args()
    refuse_outside_lab("flood_peer.py")
    folder = tempfile.mkdtemp()

    if arguments.mode in ("text", "request"):
        cert = None
        fingerprint = arguments.fingerprint
        if arguments.certified or arguments.mode == "request":
            made = certificate(folder, "real")
            cert, fingerprint = made[:2], arguments.claim or made[2]
        connection = connect(arguments.to, cert=cert)
        body = (text_body(arguments.alias, fingerprint, arguments.text) if arguments.mode == "text"
                else file_body(arguments.alias, fingerprint))
        if arguments.mode == "request":
            emit(event="asking", fingerprint=fingerprint)
        status, message = post(connection, body)
        emit(event="answered", status=status, message=message, fingerprint=fingerprint)
        return

    sources = extra_addresses(arguments.own, arguments.count, 100)
    for number, source in enumerate(sources):
        if arguments.mode == "texts":
            connection = connect(arguments.to, source)
            emit(event="texted", source=source,
                 status=post(connection, text_body(arguments.alias, arguments.fingerprint,
                                                   "hostile text %d" % number))[0])
            continue
        made = certificate(folder, "hostile%d" % number)
        connection = connect(arguments.to, source, made[:2])
        body = file_body("Hostile %d" % number, made[2])
        connection.connect()
        connection.putrequest("POST", API + "prepare-upload")
        connection.putheader("Content-Type", "application/json")
        connection.putheader("Content-Length", str(len(body)))
        connection.endheaders(body.encode())
        time.sleep(0.5)
        connection.close()
        emit(event="cancelled", source=source)
        time.sleep(0.1)


if __name__ == "__main__":
    main()
