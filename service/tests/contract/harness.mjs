// Starts quorix-service (and the outside-service doubles) on free ports for contract tests and
// talks to it over real HTTP.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '../../..');
const serviceBin = process.env.QUORIX_SERVICE_BIN ?? path.join(repoRoot, 'build-test/bin/quorix-service');

function waitForLine(stream, pattern, what, timeoutMs = 20000) {
  return new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error(`${what} did not start: ${seen}`)), timeoutMs);
    stream.on('data', (chunk) => {
      seen += chunk.toString();
      const m = seen.match(pattern);
      if (m) {
        clearTimeout(timer);
        resolve(m);
      }
    });
  });
}

/** Starts one double from tools/ and returns its base address. */
export async function startDouble(name) {
  const child = spawn(process.execPath, [path.join(repoRoot, 'tools', `${name}-double.mjs`)], { stdio: ['ignore', 'pipe', 'ignore'] });
  const m = await waitForLine(child.stdout, /PORT=(\d+)/, `${name} double`);
  return { url: `http://127.0.0.1:${m[1]}`, stop: () => child.kill('SIGTERM') };
}

/** Starts the service on a fresh data folder (or `dataDir`, kept afterwards); `args` are extra flags. */
export async function startService(args = [], { env = {}, dataDir: given } = {}) {
  const dataDir = given ?? mkdtempSync(path.join(tmpdir(), 'quorix-contract-'));
  const child = spawn(serviceBin, ['--listen', '127.0.0.1:0', '--data-dir', dataDir, ...args], {
    stdio: ['ignore', 'ignore', 'pipe'],
    env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=0', ...env },
  });
  let log = '';
  child.stderr.on('data', (c) => { log += c.toString(); });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const m = await waitForLine(child.stderr, /listening on http:\/\/127\.0\.0\.1:(\d+)\/api/, 'quorix-service');
  const port = Number(m[1]);
  const service = {
    port,
    origin: `http://127.0.0.1:${port}`,
    base: `http://127.0.0.1:${port}/api`,
    dataDir,
    log: () => log,
    exited,
    async stop() {
      if (child.exitCode === null) child.kill('SIGTERM');
      const result = await exited;
      if (!given) rmSync(dataDir, { recursive: true, force: true });
      return result;
    },
  };
  return service;
}

/** One request; answers status, headers, raw text and parsed JSON (undefined when not JSON). */
export async function call(service, method, path, { token, body, headers = {}, raw } = {}) {
  const h = { ...headers };
  if (token) h.Authorization = `Bearer ${token}`;
  let payload = raw;
  if (body !== undefined) {
    h['Content-Type'] = 'application/json';
    payload = typeof body === 'string' ? body : JSON.stringify(body);
  }
  const res = await fetch(service.base + path, { method, headers: h, body: payload });
  const buf = Buffer.from(await res.arrayBuffer());
  const text = buf.toString('utf8');
  let json;
  try {
    json = JSON.parse(text);
  } catch {
    json = undefined;
  }
  return { status: res.status, headers: res.headers, text, json, bytes: buf };
}

let counter = 0;
/** Registers a fresh account; answers its token and user record. */
export async function signUp(service, overrides = {}) {
  counter += 1;
  const body = { email: `user${counter}-${Date.now()}@lab.example`, password: 'secret1', name: `User ${counter}`, ...overrides };
  const res = await call(service, 'POST', '/auth/register', { body });
  if (res.status !== 200) throw new Error(`register failed: ${res.status} ${res.text}`);
  return { token: res.json.token, user: res.json.user, email: body.email, password: body.password };
}

/** Encodes a file name as one path segment, as the screens do. */
export const seg = (name) => encodeURIComponent(name);
