// The comparison server of the engine benchmark: a minimal MCP server on the official TypeScript
// SDK, stateless streamable HTTP with JSON responses, answering ping and the same show_url call
// as the engine's stand-in application.
//   node sdk-server.mjs <file>   (listens on a free port and writes its number to the file)
import fs from 'node:fs';
import http from 'node:http';
import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StreamableHTTPServerTransport } from '@modelcontextprotocol/sdk/server/streamableHttp.js';
import { z } from 'zod';

function makeServer() {
  const server = new McpServer({ name: 'bench', version: '1.0.0' });
  server.registerTool('show_url', { description: 'Shows a URL.', inputSchema: { url: z.string() } },
    async () => ({ content: [{ type: 'text', text: "Shown in the session's stage." }] }));
  return server;
}

const listener = http.createServer(async (req, res) => {
  let body = '';
  for await (const chunk of req) body += chunk;
  // Stateless: a server and a transport for each request, as the SDK describes.
  const server = makeServer();
  const transport = new StreamableHTTPServerTransport({ sessionIdGenerator: undefined, enableJsonResponse: true });
  res.on('close', () => { transport.close(); server.close(); });
  try {
    await server.connect(transport);
    await transport.handleRequest(req, res, JSON.parse(body));
  } catch (error) {
    if (!res.headersSent) { res.writeHead(500); res.end(); }
  }
});
listener.listen(0, '127.0.0.1', () => fs.writeFileSync(process.argv[2], `${listener.address().port}\n`));
