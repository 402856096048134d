// Shared start-up for the outside-service doubles: listen on 127.0.0.1 (port from argv[2] or
// QUORIX_DOUBLE_PORT, 0 = any free port) and print "PORT=<n>" once listening.
import http from 'node:http';

/** Starts a JSON server whose `route(method, url)` returns [status, body] or null for 404. */
export function serveJson(name, route) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    let answer;
    try {
      answer = route(req.method, url, req) ?? [404, { status: 'error', message: 'Not found' }];
    } catch (err) {
      answer = [500, { status: 'error', message: String(err) }];
    }
    const [status, body] = answer;
    const text = typeof body === 'string' ? body : JSON.stringify(body);
    res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) });
    res.end(text);
  });
  const port = Number(process.argv[2] ?? process.env.QUORIX_DOUBLE_PORT ?? 0);
  server.listen(port, '127.0.0.1', () => {
    process.stdout.write(`PORT=${server.address().port}\n`);
    process.stderr.write(`${name} double listening on http://127.0.0.1:${server.address().port}\n`);
  });
  process.on('SIGTERM', () => server.close(() => process.exit(0)));
  return server;
}
