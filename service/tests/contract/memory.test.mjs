import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { call, signUp, startService } from './harness.mjs';

describe('conversation and session memory', () => {
  let svc, owner, paper;
  before(async () => {
    svc = await startService();
    owner = await signUp(svc);
    paper = (await call(svc, 'POST', '/papers', { token: owner.token, body: { title: 'Memory' } })).json;
  });
  after(async () => { await svc.stop(); });

  it('answers an empty conversation, and JSON bodies when clearing it', async () => {
    const get = await call(svc, 'GET', `/ai/conversation/${paper.id}`, { token: owner.token });
    assert.deepEqual(get.json, { turns: [] });
    const clear = await call(svc, 'DELETE', `/ai/conversation/${paper.id}`, { token: owner.token });
    assert.equal(clear.status, 200);
    assert.equal(clear.json.ok, true);
    const pop = await call(svc, 'DELETE', `/ai/conversation/${paper.id}/last-stub`, { token: owner.token });
    assert.equal(pop.status, 200);
    assert.deepEqual(pop.json, { ok: true, removed: false });
    const unknown = await call(svc, 'GET', '/ai/conversation/no-such-paper', { token: owner.token });
    assert.equal(unknown.status, 404);
  });

  it('stores session memory and reports failures with an error text', async () => {
    const empty = await call(svc, 'GET', `/papers/${paper.id}/session-memory`, { token: owner.token });
    assert.deepEqual(empty.json, { content: '' });
    const text = 'Decided: use Kelvin.\nOpen: figure 2 caption.';
    const put = await call(svc, 'PUT', `/papers/${paper.id}/session-memory`, { token: owner.token, body: { content: text } });
    assert.equal(put.status, 200);
    assert.equal(put.json.ok, true);
    assert.equal((await call(svc, 'GET', `/papers/${paper.id}/session-memory`, { token: owner.token })).json.content, text);
    assert.equal((await call(svc, 'GET', `/papers/${paper.id}`, { token: owner.token })).json.sessionMemory, text);
    const failures = [
      [{ token: owner.token, body: { content: 12 } }, 400],
      [{ token: owner.token, body: '{"content": ' }, 400],
      [{ body: { content: 'x' } }, 401],
    ];
    for (const [opts, status] of failures) {
      const res = await call(svc, 'PUT', `/papers/${paper.id}/session-memory`, opts);
      assert.equal(res.status, status);
      assert.equal(typeof res.json.error, 'string');
      assert.ok(res.json.error.length > 0);
    }
    const gone = await call(svc, 'PUT', '/papers/nope/session-memory', { token: owner.token, body: { content: 'x' } });
    assert.equal(gone.status, 404);
    assert.ok(gone.json.error);
    assert.equal((await call(svc, 'GET', `/papers/${paper.id}/session-memory`, { token: owner.token })).json.content, text);
  });
});
