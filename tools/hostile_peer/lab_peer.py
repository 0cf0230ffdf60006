"""What every hostile test peer needs: one JSON line an event on standard output, the
check that it runs inside a lab host (a network namespace made with ip netns, never
the machine's own), extra addresses on the lab veth, fresh certificates, and TLS
client contexts that check nothing, as a LocalSend peer's do."""

import hashlib
import json
import os
import ssl
import subprocess
import sys
import threading

_print_lock = threading.Lock()


def emit(**fields):
    with _print_lock:
        sys.stdout.write(json.dumps(fields) + "\n")
        sys.stdout.flush()


def inside_lab_host():
    own = os.stat("/proc/self/ns/net")
    try:
        first = os.stat("/proc/1/ns/net")
        if (own.st_dev, own.st_ino) == (first.st_dev, first.st_ino):
            return False
    except OSError:
        pass  # the first process may be out of sight; the check below still holds
    try:
        names = os.listdir("/run/netns")
    except OSError:
        return False
    for name in names:
        made = os.stat(os.path.join("/run/netns", name))
        if (made.st_dev, made.st_ino) == (own.st_dev, own.st_ino):
            return True
    return False


def refuse_outside_lab(program):
    if not inside_lab_host():
        sys.exit(program + ": runs only inside a lab host (ip netns) of a test")


def extra_addresses(own, count, first):
    """count more addresses SUBNET.first... on lab0 beside own; an address already
    there is kept."""
    subnet = own.rsplit(".", 1)[0]
    addresses = ["%s.%d" % (subnet, first + i) for i in range(count)]
    # One ip process for all of them (-force goes on past an address already there).
    commands = "".join("addr add %s/24 dev lab0\n" % address for address in addresses)
    subprocess.run(["ip", "-force", "-batch", "-"], input=commands.encode(), check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return addresses


def certificate(folder, name):
    """A fresh self-signed certificate; gives (cert, key, fingerprint)."""
    cert = os.path.join(folder, name + ".pem")
    key = os.path.join(folder, name + ".key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", key, "-out", cert, "-subj", "/CN=" + name, "-days", "2"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(cert) as pem:
        der = ssl.PEM_cert_to_DER_cert(pem.read())
    return cert, key, hashlib.sha256(der).hexdigest().upper()


def client_context(cert=None):
    """TLS as a peer speaks it: no chain and no name checked; a certificate of its own
    only when given (cert, key)."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    if cert:
        context.load_cert_chain(cert[0], cert[1])
    return context
