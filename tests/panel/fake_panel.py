#!/usr/bin/env python3
"""A loopback stand-in for a game-server panel and its node daemon.

Prints its port on the first line, then serves until killed. Every request
is recorded (method, path, query, headers, body) and can be read back at
GET /__log; GET /__dump gives every file (base64) and folder; POST
/__config sets files (text, or base64 under "files_b64"), forced answers,
backup pages and the stall time.
"""
import base64
import hashlib
import io
import json
import os
import sys
import tarfile
import threading
import time
import urllib.parse
import zipfile
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOCK = threading.Lock()
LOG = []
STATE = {
    # panel path ("/a/b.txt") -> bytes; folders are every parent of a file
    # plus "folders"
    "files": {},
    "folders": set(),
    "forced": {},  # path without query -> {"status": n, "body": text}
    "backup_pages": 1,
    # a working backup store instead of the paged stand-in rows: each backup
    # a copy of the files, done at once (or failed, by "backup_fails")
    "backups_live": False,
    "backup_fails": False,
    "backups": [],
    "backups_per_page": 50,
    "stall": 0.0,
    "modified_at": "2024-01-01T00:00:00+09:00",
    "keep_uploads_below": 64 * 1024 * 1024,
    "extra_rows": {},  # folder -> rows listed besides the real ones
    "resources_stall": 0.0,
    "market": [],  # the marketplace install records, as sent
    # the account's servers: attributes objects of the Client API list
    "servers": [],
    "total_pages": None,  # reported total; None: the real number of pages
    "list_stall": 0.0,
    "every_page_full": False,  # each page repeats page 1 (a panel that never ends)
    "startup": {},  # identifier -> answer of /startup
    "states": {},  # identifier -> current_state of /resources
    "app_lists": {},  # Application API path -> attributes objects, paged
    "ws_script": [],  # frames sent after "auth success"; a text is sent as it is
    "ws_stall": 0.0,  # seconds the websocket handshake waits before its answer
    "ws_token": "tok",
    "egg_previews": {},  # egg id (text) -> answer of settings/egg/preview
    "refused_keys": [],  # bearer keys answered 401, as a panel does an unknown key
    "power_moves": False,  # a power signal moves the server's state at once, as a quick daemon's would
    "decompress_fails_after": None,  # an unpack that writes this many entries, then fails (a full disk)
    "upload_cut_after": None,  # the next upload's link dropped once this many bytes of it arrived
    # {"folder": "/x", "count": n}: the next n renames into that folder find
    # their target just taken, as by another app's rename a moment before
    "rename_race": None,
}
IN_FLIGHT = {"now": 0, "peak": 0}
TOKEN = "signed-7731"


def parent_of(path):
    parent = path.rsplit("/", 1)[0]
    return parent if parent else "/"


def folders():
    out = set(STATE["folders"]) | {"/"}
    for path in STATE["files"]:
        p = parent_of(path)
        while p != "/":
            out.add(p)
            p = parent_of(p)
    return out


def row(name, is_file, size):
    return {"object": "file_object", "attributes": {
        "name": name, "is_file": is_file, "size": size, "modified_at": STATE["modified_at"]}}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", content_type="application/json"):
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode()
        elif isinstance(body, str):
            body = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def error(self, status, detail):
        self.answer(status, {"errors": [{"code": "Error", "status": str(status), "detail": detail}]})

    def read_body(self, keep=True):
        length = int(self.headers.get("Content-Length") or 0)
        if keep:
            return self.rfile.read(length)
        left = length
        while left:
            left -= len(self.rfile.read(min(left, 1 << 20)))
        return b""

    def record(self, body):
        url = urllib.parse.urlsplit(self.path)
        entry = {
            "method": self.command,
            "path": url.path,
            "query": url.query,
            "headers": {k.lower(): v for k, v in self.headers.items()},
            "body": body.decode("utf-8", "replace") if isinstance(body, bytes) else body,
        }
        with LOCK:
            LOG.append(entry)

    def do_GET(self):
        self.route()

    def do_POST(self):
        self.route()

    def do_PUT(self):
        self.route()

    def do_DELETE(self):
        self.route()

    def do_PATCH(self):
        self.route()

    def route(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        path = url.path
        if path == "/__log":
            with LOCK:
                return self.answer(200, list(LOG))
        if path == "/__config":
            config = json.loads(self.read_body() or b"{}")
            with LOCK:
                for name, content in config.pop("files", {}).items():
                    STATE["files"][name] = content.encode()
                for name, content in config.pop("files_b64", {}).items():
                    STATE["files"][name] = base64.b64decode(content)
                for name in config.pop("folders", []):
                    STATE["folders"].add(name)
                tls = config.pop("tls", None)
                STATE.update(config)
            if tls:
                return self.answer(200, {"tls_port": start_tls_listener(tls["cert"], tls["key"])})
            return self.answer(200, {})
        if path == "/__peak":
            with LOCK:
                return self.answer(200, dict(IN_FLIGHT))
        if path == "/__dump":
            with LOCK:
                return self.answer(200, {"files": {k: base64.b64encode(v).decode() for k, v in STATE["files"].items()},
                                         "folders": sorted(folders())})
        if path == "/__files":
            with LOCK:
                return self.answer(200, {k: len(v) for k, v in STATE["files"].items()})
        if path == "/daemon/upload":
            return self.daemon_upload(query)
        body = self.read_body()
        self.record(body)
        if path == "/daemon/download":
            data = STATE["files"].get(query.get("file", ""))
            if data is None or query.get("token") != TOKEN:
                return self.error(404, "no such file")
            return self.answer(200, data, "application/octet-stream")
        if path == "/stall":
            time.sleep(STATE["stall"])
            return self.answer(200, {})
        # "METHOD /path" forces one method only
        forced = STATE["forced"].get(self.command + " " + path) or STATE["forced"].get(path)
        if forced:
            if forced.get("stall"):
                time.sleep(forced["stall"])
            if forced.get("cut"):
                # promises more than it sends, then hangs up
                data = forced.get("body", "").encode()
                self.send_response(forced["status"])
                self.send_header("Content-Length", str(len(data) + 100))
                self.end_headers()
                self.wfile.write(data)
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(2)
                return
            return self.answer(forced["status"], forced.get("body", ""))
        if path == "/ws":
            return self.websocket()
        auth = self.headers.get("Authorization", "")
        if not auth.startswith("Bearer ") or auth[len("Bearer "):] in STATE["refused_keys"]:
            return self.error(401, "Unauthenticated.")
        parts = path.strip("/").split("/")
        if path == "/api/client":
            return self.client_list(query)
        if path == "/api/client/nests":
            return self.answer(200, STATE.get("nests", {"data": []}))
        if path == "/api/client/account":
            return self.answer(200, {"object": "user", "attributes": {"id": 7, "username": "mira", "admin": False}})
        if path.startswith("/api/application/"):
            return self.application(path, query, body)
        if len(parts) == 4 and parts[:3] == ["api", "client", "servers"]:
            found = [s for s in STATE["servers"] if s.get("identifier") == parts[3]]
            meta = {"daemonType": found[0].get("daemon", "wings") if found else "wings",
                    "user_permissions": ["control.console", "file.read", 5]}
            egg = found[0].get("egg") if found else None
            attributes = {"identifier": parts[3], "egg": egg}
            for key in ("name", "description", "docker_image", "sftp_details"):
                if found and key in found[0]:
                    attributes[key] = found[0][key]
            return self.answer(200, {"attributes": attributes, "meta": meta})
        if len(parts) == 6 and parts[:3] == ["api", "client", "servers"] and parts[4:] == ["marketplace", "installed"]:
            with LOCK:
                if self.command == "POST":
                    STATE["market"].append(json.loads(body or b"{}"))
                    return self.answer(200, {})
                return self.answer(200, {"installs": list(STATE["market"])})
        if len(parts) >= 6 and parts[:3] == ["api", "client", "servers"]:
            return self.server_route(parts[5:], query, body)
        return self.error(404, "route")

    def paged(self, rows, query, total=None):
        per_page = int(query.get("per_page", "100"))
        page = int(query.get("page", "1"))
        pages = max(1, (len(rows) + per_page - 1) // per_page)
        data = rows[(page - 1) * per_page: page * per_page]
        return {"object": "list", "data": data,
                "meta": {"pagination": {"total_pages": pages if total is None else total}}}

    def client_list(self, query):
        time.sleep(STATE["list_stall"])
        rows = [{"object": "server", "attributes": dict(s)} for s in STATE["servers"]]
        if STATE["every_page_full"]:
            query = dict(query, page="1")
        return self.answer(200, self.paged(rows, query, STATE["total_pages"]))

    def application(self, path, query, body=b""):
        lists = STATE["app_lists"]
        if self.command == "POST" and path == "/api/application/servers":
            return self.answer(201, {"object": "server", "attributes": {"identifier": "new12345"}})
        if self.command == "POST" and path in lists:
            made = {k: v for k, v in json.loads(body or b"{}").items() if k != "password"}
            with LOCK:
                made["id"] = max([r.get("id", 0) for r in lists[path]], default=0) + 1
                lists[path].append(made)
            return self.answer(201, {"attributes": made})
        if path in lists:
            rows = [{"attributes": a} for a in lists[path]]
            return self.answer(200, self.paged(rows, query))
        page = int(query.get("page", "1"))
        return self.answer(200, {"data": [{"attributes": {"id": page}}],
                                 "meta": {"pagination": {"total_pages": STATE["backup_pages"]}}})

    def server_route(self, rest, query, body):
        route = "/".join(rest)
        host = "http://%s:%d" % self.server.server_address[:2]
        if route == "resources":
            with LOCK:
                IN_FLIGHT["now"] += 1
                IN_FLIGHT["peak"] = max(IN_FLIGHT["peak"], IN_FLIGHT["now"])
            # answered as things stood when asked, however long the answer takes
            state = STATE["states"].get(rest_identifier(self.path), "running")
            time.sleep(STATE["resources_stall"])
            with LOCK:
                IN_FLIGHT["now"] -= 1
            return self.answer(200, {"attributes": {"current_state": state,
                                                    "resources": {"memory_bytes": 1073741824, "cpu_absolute": 12.5}}})
        if route == "startup":
            default = STATE.get("startup_default", {"data": [], "meta": {}})
            return self.answer(200, STATE["startup"].get(rest_identifier(self.path), default))
        if route == "startup/variable":
            given = json.loads(body or b"{}")
            refused = set_variable(rest_identifier(self.path), given.get("key"), given.get("value"))
            if refused:
                return self.error(*refused)
            return self.answer(200, {"object": "egg_variable", "attributes": given})
        if route.startswith("settings/") and self.server_settings(route, body):
            return None
        if route == "power":
            signal = json.loads(body or b"{}").get("signal")
            moved = {"start": "running", "restart": "running", "stop": "offline", "kill": "offline"}.get(signal)
            if STATE["power_moves"] and moved:
                with LOCK:
                    STATE["states"][rest_identifier(self.path)] = moved
            return self.answer(204)
        if route == "websocket":
            socket = "ws://%s:%d/ws" % self.server.server_address[:2]
            if STATE.get("tls_port"):
                socket = "wss://localhost:%d/ws" % STATE["tls_port"]
            return self.answer(200, {"data": {"socket": socket, "token": STATE["ws_token"]}})
        if route == "files/list":
            folder = query.get("directory", "/")
            if folder not in folders():
                return self.error(404, "folder")
            prefix = folder.rstrip("/") + "/"
            rows = {}
            for path, data in STATE["files"].items():
                if path.startswith(prefix) and "/" not in path[len(prefix):]:
                    rows[path[len(prefix):]] = row(path[len(prefix):], True, len(data))
            for f in folders():
                if f != "/" and f.startswith(prefix) and "/" not in f[len(prefix):]:
                    rows[f[len(prefix):]] = row(f[len(prefix):], False, 0)
            listed = list(rows.values())
            for extra in STATE["extra_rows"].get(folder, []):
                listed.append(row(extra["name"], extra.get("is_file", True), extra.get("size", 0)))
            return self.answer(200, {"object": "list", "data": listed})
        if route == "files/contents":
            data = STATE["files"].get(query.get("file", ""))
            return self.answer(200, data, "text/plain") if data is not None else self.error(404, "file")
        if route == "files/write":
            STATE["files"][query.get("file", "")] = body
            return self.answer(204)
        if route == "files/download":
            link = host + "/daemon/download?" + urllib.parse.urlencode({"file": query.get("file", ""), "token": TOKEN})
            return self.answer(200, {"object": "signed_url", "attributes": {"url": link}})
        if route == "files/upload":
            return self.answer(200, {"object": "signed_url", "attributes": {"url": host + "/daemon/upload?token=" + TOKEN}})
        if route == "files/create-folder":
            given = json.loads(body)
            STATE["folders"].add(given["root"].rstrip("/") + "/" + given["name"])
            return self.answer(204)
        if route == "files/rename" and body:
            given = json.loads(body)
            root = given.get("root", "/").rstrip("/")
            with LOCK:
                for pair in given.get("files", []):
                    source = root + "/" + pair["from"].strip("/")
                    target = root + "/" + pair["to"].strip("/")
                    race = STATE["rename_race"]
                    if race and race["count"] > 0 and parent_of(target) == race["folder"]:
                        race["count"] -= 1
                        STATE["files"][target] = b"the other app's"
                    if target in STATE["files"] or target in folders():
                        return self.error(409, "exists")
                    for path in list(STATE["files"]):
                        if path == source or path.startswith(source + "/"):
                            STATE["files"][target + path[len(source):]] = STATE["files"].pop(path)
                    for folder in list(STATE["folders"]):
                        if folder == source or folder.startswith(source + "/"):
                            STATE["folders"].discard(folder)
                            STATE["folders"].add(target + folder[len(source):])
            return self.answer(204)
        if route == "files/delete" and body:
            given = json.loads(body)
            root = given.get("root", "/").rstrip("/")
            with LOCK:
                for name in given.get("files", []):
                    gone = root + "/" + name
                    for path in list(STATE["files"]):
                        if path == gone or path.startswith(gone + "/"):
                            del STATE["files"][path]
                    STATE["folders"] = {f for f in STATE["folders"] if f != gone and not f.startswith(gone + "/")}
            return self.answer(204)
        if route == "files/compress" and body:
            given = json.loads(body)
            root = given.get("root", "/").rstrip("/")
            with LOCK:
                for item in given.get("files", []):
                    top = root + "/" + item
                    if top not in STATE["files"] and top not in folders():
                        return self.error(404, "no such file")
                name, n = "archive.tar.gz", 2
                while root + "/" + name in STATE["files"]:
                    name, n = "archive-%d.tar.gz" % n, n + 1
                packed = io.BytesIO()
                with tarfile.open(fileobj=packed, mode="w:gz") as tar:
                    for item in given.get("files", []):
                        top = root + "/" + item
                        for path in sorted(STATE["files"]):
                            if path == top or path.startswith(top + "/"):
                                info = tarfile.TarInfo(path[len(root) + 1:])
                                info.size = len(STATE["files"][path])
                                tar.addfile(info, io.BytesIO(STATE["files"][path]))
                STATE["files"][root + "/" + name] = packed.getvalue()
            return self.answer(200, {"object": "file_object", "attributes": {"name": name}})
        if route == "files/decompress" and body:
            # unpacks into the archive's own folder, as the daemon does
            given = json.loads(body)
            root = given.get("root", "/").rstrip("/")
            data = STATE["files"].get(root + "/" + given.get("file", ""))
            if data is None:  # nothing to unpack: the request alone is what is looked at
                return self.answer(204)
            members = []
            try:
                if data[:2] == b"PK":
                    with zipfile.ZipFile(io.BytesIO(data)) as z:
                        members = [(i.filename, i.is_dir(), z.read(i) if not i.is_dir() else b"") for i in z.infolist()]
                else:
                    with tarfile.open(fileobj=io.BytesIO(data)) as t:
                        members = [(m.name, m.isdir(), t.extractfile(m).read() if m.isfile() else b"")
                                   for m in t.getmembers() if m.isfile() or m.isdir()]
            except (zipfile.BadZipFile, tarfile.TarError):
                return self.error(400, "not an archive")
            with LOCK:
                limit = STATE["decompress_fails_after"]
                for written, (name, is_dir, content) in enumerate(members):
                    if limit is not None and written >= limit:
                        return self.error(500, "no space left on device")
                    parts = [p for p in name.split("/") if p not in ("", ".")]
                    if not parts or ".." in parts:
                        continue
                    if is_dir:
                        STATE["folders"].add(root + "/" + "/".join(parts))
                    else:
                        STATE["files"][root + "/" + "/".join(parts)] = content
            return self.answer(204)
        if route in ("files/rename", "files/delete", "files/compress", "files/decompress", "command"):
            return self.answer(200, {"attributes": {"name": "archive.tar.gz"}} if route == "files/compress" else b"")
        if STATE["backups_live"] and rest and rest[0] == "backups":
            return self.live_backups([urllib.parse.unquote(r) for r in rest[1:]], query, body)
        if route == "backups":
            if self.command == "POST":
                return self.answer(200, {"attributes": {"uuid": "new"}})
            page = int(query.get("page", "1"))
            data = [{"attributes": {"uuid": "b%d-%d" % (page, i), "name": "n", "bytes": 10,
                                    "created_at": "2024-01-01T00:00:00Z", "completed_at": None}}
                    for i in range(STATE["backups_per_page"])]
            return self.answer(200, {"data": data, "meta": {"pagination": {"total_pages": STATE["backup_pages"]}}})
        return self.error(404, "route")

    # The panel's own record of the server changes as a real panel's would;
    # False for a settings route it leaves to the rest.
    def server_settings(self, route, body):
        given = json.loads(body or b"{}")
        found = [s for s in STATE["servers"] if s.get("identifier") == rest_identifier(self.path)]
        if route == "settings/egg/preview" and self.command == "POST":
            preview = STATE["egg_previews"].get(str(given.get("egg_id")))
            if preview:
                self.answer(200, preview)
            else:
                self.error(404, "no such egg")
            return True
        if not found:
            return False
        server = found[0]
        with LOCK:
            if route == "settings/rename" and self.command == "POST":
                server["name"] = given.get("name", "")
                if "description" in given:
                    server["description"] = given["description"]
            elif route == "settings/docker-image" and self.command == "PUT":
                server["docker_image"] = given.get("docker_image", "")
            elif route == "settings/egg/apply" and self.command == "POST":
                for nest in STATE.get("nests", {}).get("data", []):
                    for egg in nest["attributes"]["relationships"]["eggs"]["data"]:
                        if egg["attributes"]["id"] == given.get("egg_id"):
                            server["egg"] = egg["attributes"]["uuid"]
                            server["docker_image"] = given.get("docker_image", "")
            else:
                return False
        self.answer(204)
        return True

    def live_backups(self, rest, query, body):
        with LOCK:
            if not rest and self.command == "POST":
                stamp = time.strftime("%Y-%m-%dT%H:%M:%S+00:00", time.gmtime())
                uuid = "bk-%d" % (len(STATE["backups"]) + 1)
                STATE["backups"].append({
                    "uuid": uuid, "name": json.loads(body or b"{}").get("name", ""),
                    "bytes": sum(len(v) for v in STATE["files"].values()),
                    "created_at": stamp, "completed_at": stamp,
                    "is_successful": not STATE["backup_fails"], "is_locked": False,
                    "files": dict(STATE["files"]), "folders": set(STATE["folders"])})
                return self.answer(200, {"attributes": {"uuid": uuid}})
            if not rest:
                rows = [{"attributes": {k: v for k, v in b.items() if k not in ("files", "folders")}}
                        for b in STATE["backups"]]
                return self.answer(200, self.paged(rows, query))
            found = [b for b in STATE["backups"] if b["uuid"] == rest[0]]
            if not found:
                return self.error(404, "no such backup")
            if len(rest) == 1 and self.command == "DELETE":
                STATE["backups"].remove(found[0])
                return self.answer(204)
            if rest[1:] == ["restore"] and self.command == "POST":
                if json.loads(body or b"{}").get("truncate"):
                    STATE["files"].clear()
                    STATE["folders"].clear()
                STATE["files"].update(found[0]["files"])
                STATE["folders"] |= found[0]["folders"]
                return self.answer(204)
        return self.error(404, "route")

    # A websocket endpoint written by hand: the handshake, masked client
    # frames in, plain text frames out. Every received frame is logged.
    def websocket(self):
        if STATE["ws_stall"]:
            time.sleep(STATE["ws_stall"])
        key = self.headers.get("Sec-WebSocket-Key", "")
        accept = base64.b64encode(hashlib.sha1((key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").encode()).digest())
        self.send_response(101)
        self.send_header("Upgrade", "websocket")
        self.send_header("Connection", "Upgrade")
        self.send_header("Sec-WebSocket-Accept", accept.decode())
        self.end_headers()
        self.wfile.flush()
        self.close_connection = True
        while True:
            frame = self.read_frame()
            if frame is None:
                return
            opcode, data = frame
            if opcode == 8:
                self.send_frame(8, b"")
                return
            if opcode != 1:
                continue
            text = data.decode("utf-8", "replace")
            with LOCK:
                LOG.append({"method": "WS", "path": "/ws", "query": "", "headers": {}, "body": text})
            message = json.loads(text)
            if message.get("event") == "auth":
                if message.get("args") != [STATE["ws_token"]]:
                    self.send_text({"event": "jwt error", "args": ["bad token"]})
                    continue
                self.send_text({"event": "auth success"})
                for scripted in STATE["ws_script"]:
                    if isinstance(scripted, str):
                        self.send_frame(1, scripted.encode())
                    else:
                        self.send_text(scripted)

    def read_exact(self, count):
        data = b""
        while len(data) < count:
            piece = self.rfile.read(count - len(data))
            if not piece:
                return None
            data += piece
        return data

    def read_frame(self):
        head = self.read_exact(2)
        if head is None:
            return None
        opcode = head[0] & 15
        length = head[1] & 127
        if length == 126:
            length = int.from_bytes(self.read_exact(2), "big")
        elif length == 127:
            length = int.from_bytes(self.read_exact(8), "big")
        mask = self.read_exact(4) if head[1] & 128 else b"\0\0\0\0"
        data = self.read_exact(length) if length else b""
        if data is None or mask is None:
            return None
        return opcode, bytes(b ^ mask[i % 4] for i, b in enumerate(data))

    def send_frame(self, opcode, data):
        head = bytes([128 | opcode])
        if len(data) < 126:
            head += bytes([len(data)])
        elif len(data) < 65536:
            head += bytes([126]) + len(data).to_bytes(2, "big")
        else:
            head += bytes([127]) + len(data).to_bytes(8, "big")
        try:
            self.wfile.write(head + data)
            self.wfile.flush()
        except OSError:
            pass

    def send_text(self, message):
        self.send_frame(1, json.dumps(message).encode())

    def daemon_upload(self, query):
        # One part "files", streamed: its content is the body between the part
        # header and the closing boundary line.
        content_type = self.headers.get("Content-Type", "")
        boundary = content_type.split("boundary=", 1)[-1].strip('"')
        length = int(self.headers.get("Content-Length") or 0)
        head = b""
        while b"\r\n\r\n" not in head and len(head) < length:
            head += self.rfile.read(1)
        tail_length = len(b"\r\n--" + boundary.encode() + b"--\r\n")
        size = length - len(head) - tail_length
        kept = bytearray()
        left = size
        cut = False
        cut_after = STATE["upload_cut_after"]
        STATE["upload_cut_after"] = None
        while left > 0:
            if cut_after is not None and size - left >= cut_after:
                self.connection.shutdown(2)
                cut = True
                break
            try:
                piece = self.rfile.read(min(left, 1 << 16))
            except OSError:
                piece = b""
            if not piece:
                cut = True
                break
            if size < STATE["keep_uploads_below"]:
                kept += piece
            left -= len(piece)
        if not cut:
            self.rfile.read(tail_length)
        disposition = head.decode("utf-8", "replace")
        name = disposition.split('name="', 1)[1].split('"', 1)[0] if 'name="' in disposition else ""
        filename = disposition.split('filename="', 1)[1].split('"', 1)[0] if 'filename="' in disposition else ""
        self.record({"part": name, "filename": filename, "size": size})
        if query.get("token") != TOKEN:
            return self.answer(403, "bad token", "text/plain")
        folder = query.get("directory", "/").rstrip("/")
        # a body cut short leaves what arrived, as a daemon writing to disk does
        STATE["files"][folder + "/" + filename] = bytes(kept)
        if cut:
            self.close_connection = True
            return
        return self.answer(200, b"")


def set_variable(identifier, key, value):
    """A start variable set as the panel would: a locked one or a value
    against the rules is refused; None once stored."""
    rows = STATE["startup"].get(identifier, {}).get("data", [])
    for variable in (r.get("attributes", {}) for r in rows):
        if variable.get("env_variable") != key:
            continue
        if not variable.get("is_editable"):
            return 400, "The environment variable you are trying to edit is read-only."
        if "integer" in variable.get("rules", "").split("|") and not str(value).isdigit():
            return 422, "The %s field must be an integer." % variable.get("name", key).lower()
        variable["server_value"] = value
    return None


def rest_identifier(path):
    parts = urllib.parse.urlsplit(path).path.strip("/").split("/")
    return parts[4] if len(parts) > 4 else ""


class Server(ThreadingHTTPServer):
    request_queue_size = 128

    def handle_error(self, request, client_address):
        # a client that hangs up mid-answer (the app cancels, a test ends) is
        # no fault of the panel's; anything else still prints its traceback
        if isinstance(sys.exc_info()[1], (ConnectionResetError, BrokenPipeError, ConnectionAbortedError)):
            return
        super().handle_error(request, client_address)


def start_tls_listener(cert, key):
    """A second listener with the same routes behind TLS; the console
    address then points at it as wss://localhost."""
    import ssl
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    tls_server = Server(("127.0.0.1", 0), Handler)
    tls_server.daemon_threads = True
    tls_server.socket = context.wrap_socket(tls_server.socket, server_side=True)
    threading.Thread(target=tls_server.serve_forever, daemon=True).start()
    STATE["tls_port"] = tls_server.server_address[1]
    return STATE["tls_port"]


def main():
    server = Server(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
