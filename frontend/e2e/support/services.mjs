// Loopback stand-ins over HTTPS for Modrinth's API and file CDN and for
// Mojang's profile lookups, with a certificate authority made for the run;
// the program reaches them through OSTRIVELKANE_CALL_CONNECT_TO and trusts
// them through OSTRIVELKANE_CALL_CA.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:https";
import { join } from "node:path";

const HOSTS = ["api.modrinth.com", "cdn.modrinth.com", "modrinth.com", "api.mojang.com", "sessionserver.mojang.com", "fill.papermc.io"];

function makeAuthority(dir) {
  const run = (...args) => execFileSync("openssl", args, { stdio: ["ignore", "ignore", "pipe"] });
  const at = (name) => join(dir, name);
  run("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
    "-subj", "/CN=e2e test authority", "-keyout", at("ca.key"), "-out", at("ca.pem"));
  run("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
    "-subj", "/CN=api.modrinth.com", "-keyout", at("host.key"), "-out", at("host.csr"));
  writeFileSync(at("host.ext"), `subjectAltName=${HOSTS.map((h) => `DNS:${h}`).join(",")}\nbasicConstraints=CA:FALSE\n`);
  run("x509", "-req", "-in", at("host.csr"), "-CA", at("ca.pem"), "-CAkey", at("ca.key"), "-CAcreateserial",
    "-days", "2", "-extfile", at("host.ext"), "-out", at("host.pem"));
  return { ca: at("ca.pem"), key: readFileSync(at("host.key")), cert: readFileSync(at("host.pem")) };
}

const sha512 = (bytes) => createHash("sha512").update(bytes).digest("hex");

export async function startServices(dir) {
  const { ca, key, cert } = makeAuthority(dir);
  const projects = new Map();
  const versions = new Map();
  const files = new Map();
  const byHash = new Map();
  const updates = new Map();
  let searchHits = [];
  let packHits = [];
  const players = new Map();
  const coreVersions = new Map();
  const requests = [];

  const json = (res, status, body) => {
    res.writeHead(status, { "Content-Type": "application/json" });
    res.end(JSON.stringify(body));
  };
  const server = createServer({ key, cert }, (req, res) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => {
      const url = new URL(req.url, `https://${req.headers.host}`);
      const body = Buffer.concat(chunks).toString("utf8");
      requests.push({ host: req.headers.host, path: url.pathname, query: url.search, body });
      const path = url.pathname;
      const named = /^\/users\/profiles\/minecraft\/([^/]+)$/.exec(path);
      if (named) {
        const player = players.get(named[1].toLowerCase());
        return player ? json(res, 200, player) : json(res, 404, { errorMessage: "not found" });
      }
      const session = /^\/session\/minecraft\/profile\/([0-9a-f]+)$/.exec(path);
      if (session) {
        const player = [...players.values()].find((p) => p.id === session[1]);
        return player ? json(res, 200, { ...player, properties: [] }) : json(res, 204, {});
      }
      const paperProject = /^\/v3\/projects\/([^/]+)$/.exec(path);
      if (paperProject && coreVersions.has(paperProject[1])) return json(res, 200, { versions: coreVersions.get(paperProject[1]) });
      if (files.has(path)) {
        res.writeHead(200, { "Content-Type": "application/java-archive" });
        return res.end(files.get(path));
      }
      if (path === "/v2/search") {
        const hits = (url.searchParams.get("facets") ?? "").includes("project_type:modpack") ? packHits : searchHits;
        return json(res, 200, { hits, offset: 0, limit: 20, total_hits: hits.length });
      }
      if (path === "/v2/projects") {
        const ids = JSON.parse(url.searchParams.get("ids") ?? "[]");
        return json(res, 200, ids.filter((id) => projects.has(id)).map((id) => projects.get(id)));
      }
      if (path === "/v2/version_files" || path === "/v2/version_files/update") {
        const table = path.endsWith("update") ? updates : byHash;
        const out = {};
        for (const h of JSON.parse(body || "{}").hashes ?? []) if (table.has(h)) out[h] = table.get(h);
        return json(res, 200, out);
      }
      const byFile = /^\/v2\/version_file\/([0-9a-f]+)$/.exec(path);
      if (byFile) return byHash.has(byFile[1]) ? json(res, 200, byHash.get(byFile[1])) : json(res, 404, {});
      const project = /^\/v2\/project\/([^/]+)(\/version|\/members)?$/.exec(path);
      if (project && projects.has(project[1])) {
        if (project[2] === "/version") return json(res, 200, versions.get(project[1]) ?? []);
        if (project[2] === "/members") return json(res, 200, [{ user: { username: "e2e-author" } }]);
        return json(res, 200, projects.get(project[1]));
      }
      json(res, 404, { error: "not_found" });
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const port = server.address().port;

  return {
    ca,
    port,
    requests,
    env: { OSTRIVELKANE_CALL_CONNECT_TO: `:443:127.0.0.1:${port}`, OSTRIVELKANE_CALL_CA: ca },
    /** A project as the API answers it; `extra` adds or overrides fields. */
    addProject(id, title, extra = {}) {
      projects.set(id, {
        id, slug: id, title, description: `${title} does things`, body: "", project_type: "plugin",
        categories: [], loaders: ["paper"], game_versions: [], downloads: 1234, followers: 56,
        published: "2026-01-01T00:00:00Z", updated: "2026-12-01T00:00:00Z", license: { id: "MIT" },
        client_side: "unsupported", server_side: "required", gallery: [], ...extra,
      });
      if (!versions.has(id)) versions.set(id, []);
    },
    /** A version whose one file the CDN serves; newer versions go first, as the API lists them. */
    addVersion(project, id, number, bytes, { games = ["1.21.1"], loaders = ["paper"], dependencies = [], changelog = "", filename = `${project}-${number}.jar` } = {}) {
      const url = `https://cdn.modrinth.com/data/${project}/versions/${id}/${filename}`;
      const digest = sha512(bytes);
      const version = {
        id, project_id: project, name: `${project} ${number}`, version_number: number, version_type: "release",
        game_versions: games, loaders, dependencies, changelog, date_published: "2026-12-01T00:00:00Z", downloads: 10,
        files: [{ filename, url, primary: true, size: bytes.length, hashes: { sha512: digest, sha1: "0" } }],
      };
      files.set(new URL(url).pathname, bytes);
      byHash.set(digest, version);
      versions.get(project).unshift(version);
      return { version, sha512: digest };
    },
    /** What the update check answers for an installed file's digest. */
    setUpdate(installedSha512, version) {
      updates.set(installedSha512, version);
    },
    /** A Minecraft account Mojang knows, spelled as Mojang spells it. */
    addPlayer(name, uuid) {
      players.set(name.toLowerCase(), { id: uuid.replaceAll("-", ""), name });
    },
    setSearch(hits) {
      searchHits = hits;
    },
    /** What a search for modpacks answers. */
    setModpackSearch(hits) {
      packHits = hits;
    },
    /** PaperMC's version list of a project, as families of versions: { "1.21": ["1.21.1", ...] }. */
    setCoreVersions(project, families) {
      coreVersions.set(project, families);
    },
    stop() {
      server.closeAllConnections?.();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

export { sha512 };
