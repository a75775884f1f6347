#!/usr/bin/env python3
"""A stand-in for the Claude Code command-line agent.

It writes down how it was started (one JSON line per start in $FAKE_CLAUDE_LOG)
and starts a grandchild `sleep` in its own process group. On a terminal it
prints a prompt, echoes the lines typed ("flood N" pours N lines out at once
instead) and writes one Korean syllable in two writes 50 ms apart. With -p it speaks the stream-json protocol: it answers each
user message, asks permission (a can_use_tool control request) for "perm",
calls the MCP endpoint of its --mcp-config for "mcp <tool> <json arguments>",
and writes every line it reads to the log.
"""
import http.client
import json
import os
import subprocess
import sys
import time
import urllib.parse


def log(entry):
    path = os.environ.get("FAKE_CLAUDE_LOG")
    if not path:
        return
    with open(path, "a", encoding="utf-8") as f:
        f.write(json.dumps(entry, ensure_ascii=False) + "\n")


def option(name):
    args = sys.argv[1:]
    return args[args.index(name) + 1] if name in args else None


def mcp_call(tool, arguments):
    with open(option("--mcp-config"), encoding="utf-8") as f:
        server = json.load(f)["mcpServers"]["drovank"]
    url = urllib.parse.urlsplit(server["url"])
    conn = http.client.HTTPConnection(url.hostname, url.port, timeout=30)
    body = json.dumps({"jsonrpc": "2.0", "id": 1, "method": "tools/call",
                       "params": {"name": tool, "arguments": arguments}})
    headers = dict(server["headers"])
    headers["Content-Type"] = "application/json"
    conn.request("POST", url.path + "?" + url.query, body, headers)
    reply = conn.getresponse()
    return reply.status, json.loads(reply.read() or b"null")


def say(obj):
    sys.stdout.write(json.dumps(obj, ensure_ascii=False) + "\n")
    sys.stdout.flush()


def chat():
    sys.stderr.write("  fake stderr line  \n\n")
    sys.stderr.flush()
    for raw in sys.stdin.buffer:
        line = raw.decode("utf-8", "replace").rstrip("\n")
        log({"stdin": line})
        try:
            message = json.loads(line)
        except ValueError:
            continue
        if message.get("type") != "user":
            continue
        content = message["message"]["content"]
        text = content if isinstance(content, str) else " ".join(
            part.get("text", "") for part in content if isinstance(part, dict))
        if text == "perm":
            say({"type": "control_request", "request_id": "r1",
                 "request": {"subtype": "can_use_tool", "tool_name": "Bash", "input": {"command": "ls"}}})
        elif text == "badutf8":
            sys.stdout.buffer.write(b'{"type":"bad","text":"\xff\xfe"}\n')
            sys.stdout.flush()
            say({"type": "assistant", "after": "badutf8"})
        elif text.startswith("mcp "):
            _, tool, *rest = text.split(" ", 2)
            status, reply = mcp_call(tool, json.loads(rest[0]) if rest else {})
            say({"type": "assistant", "mcpStatus": status, "mcp": reply})
        else:
            say({"type": "assistant", "message": {"content": [{"type": "text", "text": "echo: " + text}]}})


def terminal():
    out = sys.stdout.buffer
    out.write("fake claude ready\r\n> ".encode())
    out.flush()
    time.sleep(0.1)
    syllable = "한".encode()
    out.write(syllable[:2])
    out.flush()
    time.sleep(0.05)
    out.write(syllable[2:] + b"\r\n> ")
    out.flush()
    for raw in sys.stdin.buffer:
        typed = raw.rstrip(b"\r\n")
        if typed.startswith(b"flood "):
            # numbered lines at once, each with syllables that reads may cut in two
            count = int(typed.split()[1])
            out.write(b"".join(f"{n} 한국어 줄\n".encode() for n in range(count)) + b"flood done\r\n> ")
            out.flush()
            continue
        out.write(b"echo: " + typed + b"\r\n> ")
        out.flush()


def main():
    grandchild = subprocess.Popen(["sleep", "600"])
    log({"argv": sys.argv, "cwd": os.getcwd(), "pid": os.getpid(), "pgid": os.getpgid(0),
         "sleep": grandchild.pid, "tty": os.isatty(0),
         "size": list(os.get_terminal_size(0)) if os.isatty(0) else None,
         "foreground": os.isatty(0) and os.tcgetpgrp(0) == os.getpgrp(),
         "env": {k: os.environ.get(k) for k in ("CLAUDE_CONFIG_DIR", "TERM", "COLORTERM", "CLAUDECODE",
                                                 "CLAUDE_CODE_ENTRYPOINT")}})
    if "-p" in sys.argv[1:]:
        chat()
    else:
        terminal()


if __name__ == "__main__":
    main()
