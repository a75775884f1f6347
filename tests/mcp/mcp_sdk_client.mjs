// The TypeScript MCP SDK's client against the endpoint: connects over its
// Streamable HTTP transport with the bearer token, lists the tools, calls one.
//   node mcp_sdk_client.mjs FRONTEND_DIR URL TOKEN
import { pathToFileURL } from "node:url";
import { join } from "node:path";

const [frontend, url, token] = process.argv.slice(2);
const sdk = (p) => import(pathToFileURL(join(frontend, "node_modules/@modelcontextprotocol/sdk/dist/esm", p)).href);
const { Client } = await sdk("client/index.js");
const { StreamableHTTPClientTransport } = await sdk("client/streamableHttp.js");

const client = new Client({ name: "ostrivelkane-test", version: "1.0.0" });
const transport = new StreamableHTTPClientTransport(new URL(url), {
  requestInit: { headers: { Authorization: `Bearer ${token}` } },
});
await client.connect(transport);
const { tools } = await client.listTools();
const servers = await client.callTool({ name: "list_servers", arguments: {} });
console.log(JSON.stringify({
  server: client.getServerVersion(),
  count: tools.length,
  names: tools.map((t) => t.name),
  servers: servers.content[0].text,
}));
await client.close();
