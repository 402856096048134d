// Opens N streamed requests and holds them open without reading further, the way idle
// observers of agent runs sit on the service. Prints "HELD n" once all answered; exits on SIGTERM.
import http from 'node:http';

const [, , countArg, url] = process.argv;
const count = Number(countArg);
const agent = new http.Agent({ keepAlive: false, maxSockets: Infinity });
let held = 0;
let failed = 0;
const requests = [];

function open(i) {
  return new Promise((resolve) => {
    const req = http.get(url, { agent }, (res) => {
      res.once('data', () => {
        held += 1;
        resolve();
      });
      res.on('error', () => {});
    });
    req.on('error', () => {
      failed += 1;
      resolve();
    });
    requests[i] = req;
  });
}

// Open in batches so the accept queue is not flooded.
for (let i = 0; i < count; i += 100) {
  await Promise.all(Array.from({ length: Math.min(100, count - i) }, (_, k) => open(i + k)));
}
process.stdout.write(`HELD ${held} FAILED ${failed}\n`);
process.on('SIGTERM', () => {
  for (const r of requests) r?.destroy();
  process.exit(0);
});
setInterval(() => {}, 1 << 30);
