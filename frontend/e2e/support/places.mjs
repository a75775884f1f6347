// The places a server can live besides this computer, for the e2e files: a
// real OpenSSH sshd on loopback and the C++ tests' fake panel.
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { root } from "./paths.mjs";
import { onFreePort, waitFor } from "./processes.mjs";

/** The loopback panel of the C++ tests; `url` is its base. */
export function startFakePanel() {
  const child = spawn("/usr/bin/python3", ["-W", "ignore", join(root, "tests", "panel", "fake_panel.py")], { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((done, fail) => {
    child.stdout.once("data", (chunk) => done({ child, url: `http://127.0.0.1:${String(chunk).trim().split("\n")[0]}` }));
    child.once("error", fail);
  });
}

/** Key login as this user with a private client key; HOME of the logins in `remoteHome`. */
export async function startSshd(dir, remoteHome) {
  mkdirSync(remoteHome, { recursive: true });
  for (const name of ["host", "client"]) execFileSync("ssh-keygen", ["-q", "-t", "ed25519", "-N", "", "-f", join(dir, name)]);
  writeFileSync(join(dir, "authorized_keys"), readFileSync(join(dir, "client.pub")));
  if (process.geteuid?.() === 0) mkdirSync("/run/sshd", { recursive: true });
  const { port, value: child } = await onFreePort(async (port) => {
    writeFileSync(join(dir, "sshd_config"), [
      `Port ${port}`, "ListenAddress 127.0.0.1", `HostKey ${join(dir, "host")}`, "PidFile none",
      `AuthorizedKeysFile ${join(dir, "authorized_keys")}`, "StrictModes no", "UsePAM no", "PasswordAuthentication no",
      "KbdInteractiveAuthentication no", "PermitRootLogin yes", "Subsystem sftp internal-sftp", `SetEnv HOME=${remoteHome}`, "",
    ].join("\n"));
    const log = join(dir, "sshd.log");
    rmSync(log, { force: true });
    const child = spawn("/usr/sbin/sshd", ["-D", "-f", join(dir, "sshd_config"), "-E", log], { stdio: "ignore" });
    // the daemon is ours once its own log says it listens; one that another
    // program's listener beat to the port ends at once
    const logged = () => (existsSync(log) ? readFileSync(log, "utf8") : "");
    const state = await waitFor("sshd", () =>
      child.exitCode !== null || child.signalCode !== null ? "ended" : logged().includes(`Server listening on 127.0.0.1 port ${port}.`) && "up");
    if (state === "ended") throw new Error(`sshd ended: ${logged()}`);
    return child;
  });
  return { port, clientKey: join(dir, "client"), stop: () => child.kill("SIGTERM") };
}
