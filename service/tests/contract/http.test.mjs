import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { call, signUp, startService } from './harness.mjs';

describe('HTTP layer', () => {
  let svc, webRoot, owner;
  before(async () => {
    webRoot = mkdtempSync(path.join(tmpdir(), 'quorix-web-'));
    for (const [file, text] of [
      ['index.html', 'LANDING'], ['editor.html', 'EDITOR'], ['auth.html', 'AUTH'], ['404.html', 'NOTFOUND'],
      ['onboarding/know-me-mocks.html', 'MOCKS'], ['onboarding/know-me-mocks/minimal.html', 'MINIMAL'],
      ['assets/app.js', 'console.log(1)'], ['docs/index.html', 'DOCS'],
    ]) {
      mkdirSync(path.dirname(path.join(webRoot, file)), { recursive: true });
      writeFileSync(path.join(webRoot, file), text);
    }
    writeFileSync(path.join(path.dirname(webRoot), 'outside-secret.txt'), 'SECRET');
    svc = await startService(['--web-root', webRoot, '--allow-origin', 'http://localhost:6660']);
    owner = await signUp(svc);
  });
  after(async () => {
    await svc.stop();
    rmSync(webRoot, { recursive: true, force: true });
  });

  it('serves the screens by the host lookup rule', async () => {
    const cases = [
      ['/', 'LANDING', 'text/html'],
      ['/index.html', 'LANDING', 'text/html'],
      ['/editor?id=abc', 'EDITOR', 'text/html'],
      ['/auth/', 'AUTH', 'text/html'],
      ['/404', 'NOTFOUND', 'text/html'],
      ['/onboarding/know-me-mocks', 'MOCKS', 'text/html'],
      ['/onboarding/know-me-mocks/minimal', 'MINIMAL', 'text/html'],
      ['/docs', 'DOCS', 'text/html'],
      ['/assets/app.js', 'console.log(1)', 'text/javascript'],
      ['/no/such/page', 'LANDING', 'text/html'],
      ['/%2e%2e/outside-secret.txt', 'LANDING', 'text/html'],
      ['/..%2Foutside-secret.txt', 'LANDING', 'text/html'],
    ];
    for (const [p, body, type] of cases) {
      const res = await fetch(svc.origin + p);
      assert.equal(res.status, 200, p);
      assert.equal(await res.text(), body, p);
      assert.ok(res.headers.get('content-type').startsWith(type), p);
    }
  });

  it('never serves a file outside the web root, even for raw request paths', async () => {
    const raw = await new Promise((resolve, reject) => {
      const sock = net.connect(svc.port, '127.0.0.1', () => sock.write('GET /../outside-secret.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n'));
      let data = '';
      sock.on('data', (c) => { data += c; });
      sock.on('end', () => resolve(data));
      sock.on('error', reject);
    });
    assert.ok(!raw.includes('SECRET'));
  });

  it('answers CORS for the host scheme, its own origin and --allow-origin only', async () => {
    const allowed = ['quorix://app', svc.origin, `http://localhost:${svc.port}`, 'http://localhost:6660'];
    for (const origin of allowed) {
      const pre = await fetch(`${svc.base}/papers`, {
        method: 'OPTIONS',
        headers: { Origin: origin, 'Access-Control-Request-Method': 'PATCH', 'Access-Control-Request-Headers': 'authorization,content-type' },
      });
      assert.ok(pre.status === 204 || pre.status === 200, origin);
      assert.equal(pre.headers.get('access-control-allow-origin'), origin);
      assert.match(pre.headers.get('access-control-allow-methods'), /PATCH/);
      assert.match(pre.headers.get('access-control-allow-headers').toLowerCase(), /authorization/);
      const get = await call(svc, 'GET', '/auth/config', { headers: { Origin: origin } });
      assert.equal(get.headers.get('access-control-allow-origin'), origin);
    }
    for (const origin of ['https://evil.example', 'null', 'quorix://app.evil']) {
      const pre = await fetch(`${svc.base}/papers`, { method: 'OPTIONS', headers: { Origin: origin, 'Access-Control-Request-Method': 'GET' } });
      assert.equal(pre.headers.get('access-control-allow-origin'), null, origin);
      const get = await call(svc, 'GET', '/auth/config', { headers: { Origin: origin } });
      assert.equal(get.headers.get('access-control-allow-origin'), null, origin);
    }
  });

  it('answers JSON errors for unknown routes, wrong methods and malformed bodies', async () => {
    const unknown = await call(svc, 'GET', '/no/such/route', { token: owner.token });
    assert.equal(unknown.status, 404);
    assert.ok(unknown.json.error);
    const method = await call(svc, 'DELETE', '/auth/config');
    assert.equal(method.status, 405);
    const paper = (await call(svc, 'POST', '/papers', { token: owner.token, body: { title: 'P' } })).json;
    const bodies = ['{', '[1,2]', '"text"', '{"title": }', '[[[[' + ']]]]', '{"a":' + '['.repeat(100) + ']'.repeat(100) + '}'];
    for (const body of bodies) {
      const res = await call(svc, 'PATCH', `/papers/${paper.id}`, { token: owner.token, body });
      assert.equal(res.status, 400, body);
      assert.ok(res.json.error, body);
    }
    assert.equal((await call(svc, 'GET', `/papers/${paper.id}`, { token: owner.token })).json.title, 'P');
    const big = await call(svc, 'PUT', `/papers/${paper.id}/session-memory`, {
      token: owner.token, body: JSON.stringify({ content: 'x'.repeat(17 * 1024 * 1024) }),
    });
    assert.equal(big.status, 413);
  });

  it('keeps answering while many idle streams are open', async () => {
    const controllers = [];
    const streams = [];
    for (let i = 0; i < 50; i++) {
      const ac = new AbortController();
      controllers.push(ac);
      streams.push(fetch(`${svc.base}/health/stream`, { signal: ac.signal }));
    }
    const opened = await Promise.all(streams);
    assert.ok(opened.every((r) => r.status === 200 && r.headers.get('content-type') === 'text/event-stream'));
    const reader = opened[0].body.getReader();
    const first = new TextDecoder().decode((await reader.read()).value);
    assert.equal(first, 'data: {"type":"heartbeat"}\n\n');
    const health = await call(svc, 'GET', '/health');
    assert.deepEqual(health.json, { ok: true });
    for (const ac of controllers) ac.abort();
  });

  it('logs one line per request', async () => {
    const marker = `/papers/log-marker-${Date.now()}`;
    await call(svc, 'GET', marker, { token: owner.token });
    await new Promise((r) => setTimeout(r, 50));
    const lines = svc.log().split('\n').filter((l) => l.includes(marker));
    assert.equal(lines.length, 1);
    assert.match(lines[0], new RegExp(`127\\.0\\.0\\.1 GET /api${marker} 404 `));
  });
});

describe('process', () => {
  it('stops cleanly on SIGTERM and keeps its data for the next start', async () => {
    const dataDir = mkdtempSync(path.join(tmpdir(), 'quorix-restart-'));
    try {
      const first = await startService([], { dataDir });
      const acct = await signUp(first);
      const paper = (await call(first, 'POST', '/papers', { token: acct.token, body: { title: 'Survives' } })).json;
      assert.deepEqual(await first.stop(), { code: 0, signal: null });
      assert.match(first.log(), /stopped/);
      const second = await startService([], { dataDir });
      const again = await call(second, 'GET', `/papers/${paper.id}`, { token: acct.token });
      assert.equal(again.json.title, 'Survives');
      assert.deepEqual(await second.stop(), { code: 0, signal: null });
    } finally {
      rmSync(dataDir, { recursive: true, force: true });
    }
  });
});
