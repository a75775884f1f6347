#!/usr/bin/env python3
"""Odd SSH peers for the tests, on a loopback port of their own.

  ssh_peer.py password USER PASSWORD   logs in by password; a command gets
                                       "ran: <command>" and status 0, the
                                       command "quiet" ends without a status
  ssh_peer.py stall                    sends its banner, then nothing
  ssh_peer.py drop                     ends every connection as its login
                                       begins
  ssh_peer.py sftp USER PASSWORD ROOT  an SFTP server on the folder ROOT that
                                       answers every read with at most 1000
                                       bytes and fails every write from 1 MiB
                                       on
  ssh_peer.py held USER PASSWORD ROOT  an SFTP server on the folder ROOT, and
                                       commands that get "ran: <command>";
                                       it answers the request to run a
                                       command starting "held", and the
                                       request for SFTP while ROOT/hold-sftp
                                       is there, only once ROOT/go is there,
                                       saying ROOT/held while it holds one

Prints "<port> <host key fingerprint>" on its first line, then serves until
killed.
"""
import asyncio
import socket
import sys

MODE = sys.argv[1]
import logging, os
if os.environ.get("PEER_DEBUG"): logging.basicConfig(level=logging.DEBUG)


def listen():
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.bind(("127.0.0.1", 0))
    sock.listen(16)
    return sock


def password_server(user, password):
    import asyncssh

    class Server(asyncssh.SSHServer):
        def begin_auth(self, username):
            return True

        def password_auth_supported(self):
            return True

        def validate_password(self, username, given):
            return username == user and given == password

    return Server


async def serve_password(user, password):
    import asyncssh

    key = asyncssh.generate_private_key("ssh-ed25519")

    class Server(password_server(user, password)):
        def session_requested(self):
            return Session()

    class Session(asyncssh.SSHServerSession):
        def connection_made(self, chan):
            self._chan = chan

        def exec_requested(self, command):
            self._command = command
            return True

        def session_started(self):
            if self._command == "quiet":
                self._chan.write("partial\n")
                self._chan.close()  # no exit-status message
                return
            self._chan.write("ran: %s\n" % self._command)
            self._chan.exit(0)

    server = await asyncssh.create_server(Server, "127.0.0.1", 0, server_host_keys=[key])
    print(server.sockets[0].getsockname()[1], key.get_fingerprint("sha256"), flush=True)
    await asyncio.Event().wait()


async def serve_sftp(user, password, root):
    import asyncssh

    key = asyncssh.generate_private_key("ssh-ed25519")
    Server = password_server(user, password)

    class Sftp(asyncssh.SFTPServer):
        def __init__(self, chan):
            super().__init__(chan, chroot=root)

        def read(self, file_obj, offset, size):
            return super().read(file_obj, offset, min(size, 1000))

        def write(self, file_obj, offset, data):
            if offset + len(data) > 1 << 20:
                raise asyncssh.SFTPFailure("disk full")
            return super().write(file_obj, offset, data)

    server = await asyncssh.create_server(Server, "127.0.0.1", 0, server_host_keys=[key], sftp_factory=Sftp)
    print(server.sockets[0].getsockname()[1], key.get_fingerprint("sha256"), flush=True)
    await asyncio.Event().wait()


async def serve_held(user, password, root):
    import asyncssh
    from asyncssh.stream import SSHServerStreamSession

    key = asyncssh.generate_private_key("ssh-ed25519")
    held = os.path.join(root, "held")
    go = os.path.join(root, "go")

    class Sftp(asyncssh.SFTPServer):
        def __init__(self, chan):
            super().__init__(chan, chroot=root)

    async def run(stdin, stdout, stderr):
        stdout.write("ran: %s\n" % stdout.channel.get_command())
        stdout.channel.exit(0)

    class Session(SSHServerStreamSession):
        def hold(self):
            # the answer to the request waits; the rest of the login goes on
            open(held, "w").close()

            async def answer():
                while not os.path.exists(go):
                    await asyncio.sleep(0.02)
                self._chan._report_response(True)

            asyncio.get_running_loop().create_task(answer())
            return None

        def exec_requested(self, command):
            return self.hold() if command.startswith("held") else True

        def subsystem_requested(self, subsystem):
            if subsystem != "sftp":
                return False
            return self.hold() if os.path.exists(os.path.join(root, "hold-sftp")) else True

    class Server(password_server(user, password)):
        def session_requested(self):
            return Session(run, lambda chan: Sftp(chan), 3)

    server = await asyncssh.create_server(Server, "127.0.0.1", 0, server_host_keys=[key])
    print(server.sockets[0].getsockname()[1], key.get_fingerprint("sha256"), flush=True)
    await asyncio.Event().wait()


async def serve_drop():
    import asyncssh

    key = asyncssh.generate_private_key("ssh-ed25519")

    class Server(asyncssh.SSHServer):
        def connection_made(self, conn):
            self._conn = conn

        def begin_auth(self, username):
            self._conn.abort()
            return True

        def public_key_auth_supported(self):
            return True

    server = await asyncssh.create_server(Server, "127.0.0.1", 0, server_host_keys=[key])
    print(server.sockets[0].getsockname()[1], key.get_fingerprint("sha256"), flush=True)
    await asyncio.Event().wait()


async def serve_stall():
    sock = listen()
    held = []

    async def on_client(reader, writer):
        writer.write(b"SSH-2.0-stall\r\n")
        await writer.drain()
        held.append(writer)
        await asyncio.Event().wait()

    await asyncio.start_server(on_client, sock=sock)
    print(sock.getsockname()[1], "-", flush=True)
    await asyncio.Event().wait()


if MODE == "password":
    asyncio.run(serve_password(sys.argv[2], sys.argv[3]))
elif MODE == "sftp":
    asyncio.run(serve_sftp(sys.argv[2], sys.argv[3], sys.argv[4]))
elif MODE == "held":
    asyncio.run(serve_held(sys.argv[2], sys.argv[3], sys.argv[4]))
elif MODE == "drop":
    asyncio.run(serve_drop())
elif MODE == "stall":
    asyncio.run(serve_stall())
else:
    sys.exit("unknown mode")
