import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { call, signUp, startService } from './harness.mjs';

describe('API keys and their request log', () => {
  let svc, owner, other;
  before(async () => {
    svc = await startService();
    owner = await signUp(svc);
    other = await signUp(svc);
  });
  after(async () => { await svc.stop(); });

  it('shows the secret once, keeps its prefix, and acts as the owner', async () => {
    const created = await call(svc, 'POST', '/keys', { token: owner.token, body: { name: 'Production' } });
    assert.equal(created.status, 200);
    const secret = created.json.key;
    assert.match(secret, /^qx_[0-9a-f]{48}$/);
    assert.equal(created.json.key_prefix, secret.slice(0, 10));
    const listed = await call(svc, 'GET', '/keys', { token: owner.token });
    const row = listed.json.keys.find((k) => k.id === created.json.id);
    assert.deepEqual([row.name, row.status, row.key_prefix], ['Production', 'active', secret.slice(0, 10)]);
    assert.ok(!listed.text.includes(secret), 'the list never repeats the secret');

    const paper = (await call(svc, 'POST', '/papers', { token: owner.token, body: { title: 'Via key' } })).json;
    const viaKey = await call(svc, 'GET', `/papers/${paper.id}`, { token: secret });
    assert.equal(viaKey.status, 200);
    assert.equal(viaKey.json.title, 'Via key');
    const missing = await call(svc, 'GET', '/papers/does-not-exist', { token: secret });
    assert.equal(missing.status, 404);

    const logs = (await call(svc, 'GET', '/keys/logs/all', { token: owner.token })).json.logs;
    const entries = logs.filter((l) => l.key_prefix === secret.slice(0, 10));
    assert.equal(entries.length, 2, 'one entry per request made with the key; none for session requests');
    const byPath = Object.fromEntries(entries.map((e) => [e.path, e]));
    assert.deepEqual(
      { ...byPath[`/api/papers/${paper.id}`], created_at: undefined },
      { created_at: undefined, key_name: 'Production', key_prefix: secret.slice(0, 10), method: 'GET', path: `/api/papers/${paper.id}`, status_code: 200, ip: '127.0.0.1' },
    );
    assert.equal(byPath['/api/papers/does-not-exist'].status_code, 404);
    assert.match(entries[0].created_at, /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
    const used = (await call(svc, 'GET', '/keys', { token: owner.token })).json.keys.find((k) => k.id === created.json.id);
    assert.ok(used.last_used_at);
    assert.deepEqual((await call(svc, 'GET', '/keys/logs/all', { token: other.token })).json.logs, [], 'logs are per account');
  });

  it('revokes and deletes keys, answering JSON, and only for their owner', async () => {
    const created = (await call(svc, 'POST', '/keys', { token: owner.token, body: { name: 'Test' } })).json;
    assert.equal((await call(svc, 'PATCH', `/keys/${created.id}`, { token: other.token })).status, 404);
    assert.equal((await call(svc, 'DELETE', `/keys/${created.id}`, { token: other.token })).status, 404);
    assert.equal((await call(svc, 'GET', '/papers', { token: created.key })).status, 200);

    const revoke = await call(svc, 'PATCH', `/keys/${created.id}`, { token: owner.token });
    assert.equal(revoke.status, 200);
    assert.equal(revoke.json.status, 'revoked');
    assert.equal((await call(svc, 'GET', '/papers', { token: created.key })).status, 401, 'a revoked key stops working');
    const row = (await call(svc, 'GET', '/keys', { token: owner.token })).json.keys.find((k) => k.id === created.id);
    assert.equal(row.status, 'revoked');

    const del = await call(svc, 'DELETE', `/keys/${created.id}`, { token: owner.token });
    assert.equal(del.status, 200);
    assert.equal(del.json.ok, true);
    assert.ok(!(await call(svc, 'GET', '/keys', { token: owner.token })).json.keys.some((k) => k.id === created.id));
    assert.equal((await call(svc, 'POST', '/keys', { token: owner.token, body: { name: ' ' } })).status, 400);
  });
});
