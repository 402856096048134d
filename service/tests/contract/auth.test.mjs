import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { call, signUp, startService } from './harness.mjs';

describe('accounts', () => {
  let svc;
  before(async () => { svc = await startService(['--invite-codes', 'BETA2026, Lab-Pass', '--cli-code-ttl', '2']); });
  after(async () => { await svc.stop(); });

  it('reports that invite codes are required when configured', async () => {
    const res = await call(svc, 'GET', '/auth/config');
    assert.equal(res.status, 200);
    assert.deepEqual(res.json, { inviteRequired: true });
  });

  it('refuses invalid registrations with a reason and stores nothing', async () => {
    const good = { email: 'refused@lab.example', password: 'secret1', name: 'Ref Used', inviteCode: 'beta2026' };
    const cases = [
      [{ ...good, email: 'no-at-sign' }, 400, 'Please enter a valid email'],
      [{ ...good, password: '12345' }, 400, 'Password must be at least 6 characters'],
      [{ ...good, name: '   ' }, 400, 'Name is required'],
      [{ ...good, inviteCode: undefined }, 400, 'Invite code is required during beta'],
      [{ ...good, inviteCode: 'WRONG' }, 403, 'Invalid invite code'],
      [{ ...good, email: 42 }, 400, 'Invalid field: email'],
    ];
    for (const [body, status, error] of cases) {
      const res = await call(svc, 'POST', '/auth/register', { body });
      assert.equal(res.status, status, JSON.stringify(body));
      assert.equal(res.json.error, error);
    }
    const malformed = await call(svc, 'POST', '/auth/register', { body: '{"email": "refused@lab.example", ' });
    assert.equal(malformed.status, 400);
    assert.ok(malformed.json.error);
    const login = await call(svc, 'POST', '/auth/login', { body: { email: good.email, password: good.password } });
    assert.equal(login.status, 401, 'no account was created by the refused attempts');
  });

  it('accepts invite codes without regard to case or blanks, and a 6-character password', async () => {
    for (const inviteCode of [' beta2026 ', 'lab-pass']) {
      const res = await call(svc, 'POST', '/auth/register', {
        body: { email: `inv-${inviteCode.trim()}@lab.example`, password: 'abcdef', name: 'Inv', inviteCode },
      });
      assert.equal(res.status, 200, res.text);
      assert.match(res.json.token, /^qs_[0-9a-f]{64}$/);
      assert.deepEqual(Object.keys(res.json.user).sort(), ['email', 'id', 'institution', 'name']);
    }
  });

  it('keeps e-mail addresses unique without regard to case', async () => {
    const first = await call(svc, 'POST', '/auth/register', {
      body: { email: 'Dup@Lab.example', password: 'secret1', name: 'A', inviteCode: 'BETA2026' },
    });
    assert.equal(first.status, 200);
    const second = await call(svc, 'POST', '/auth/register', {
      body: { email: 'dup@lab.EXAMPLE', password: 'secret2', name: 'B', inviteCode: 'BETA2026' },
    });
    assert.equal(second.status, 409);
    assert.equal(second.json.error, 'An account with this email already exists');
    const login = await call(svc, 'POST', '/auth/login', { body: { email: 'DUP@lab.example', password: 'secret1' } });
    assert.equal(login.status, 200);
    assert.equal(login.json.user.id, first.json.user.id);
  });

  it('refuses wrong passwords and unknown accounts alike', async () => {
    const acct = await signUp(svc, { inviteCode: 'BETA2026' });
    for (const body of [{ email: acct.email, password: 'wrong-password' }, { email: 'nobody@lab.example', password: 'secret1' }]) {
      const res = await call(svc, 'POST', '/auth/login', { body });
      assert.equal(res.status, 401);
      assert.equal(res.json.error, 'Invalid email or password');
    }
    const ok = await call(svc, 'POST', '/auth/login', { body: { email: acct.email, password: acct.password } });
    assert.equal(ok.status, 200);
    assert.notEqual(ok.json.token, acct.token, 'each sign-in gets its own token');
    const me = await call(svc, 'GET', '/auth/me', { token: ok.json.token });
    assert.equal(me.json.user.email, acct.email);
  });

  it('answers 401 for a missing or made-up token', async () => {
    for (const token of [undefined, 'qs_' + '0'.repeat(64), 'garbage']) {
      const res = await call(svc, 'GET', '/papers', { token });
      assert.equal(res.status, 401);
    }
  });

  it('stores tokens and passwords only as hashes', async () => {
    const acct = await signUp(svc, { inviteCode: 'BETA2026', password: 'plain-password-marker' });
    const files = readdirSync(svc.dataDir).filter((f) => f.startsWith('quorix.db'));
    const bytes = Buffer.concat(files.map((f) => readFileSync(path.join(svc.dataDir, f))));
    assert.ok(bytes.includes(Buffer.from(acct.email)), 'the database files were read');
    assert.ok(!bytes.includes(Buffer.from(acct.token)), 'token in plain text');
    assert.ok(!bytes.includes(Buffer.from('plain-password-marker')), 'password in plain text');
    assert.ok(bytes.includes(Buffer.from('$argon2id$')));
  });

  it('updates the name and institution of the signed-in user', async () => {
    const acct = await signUp(svc, { inviteCode: 'BETA2026' });
    const res = await call(svc, 'PATCH', '/auth/me', { token: acct.token, body: { name: 'New Name', institution: 'MIT' } });
    assert.equal(res.status, 200);
    assert.equal(res.json.user.name, 'New Name');
    const me = await call(svc, 'GET', '/auth/me', { token: acct.token });
    assert.deepEqual([me.json.user.name, me.json.user.institution], ['New Name', 'MIT']);
    const bad = await call(svc, 'PATCH', '/auth/me', { token: acct.token, body: { name: '' } });
    assert.equal(bad.status, 400);
  });
});

describe('command-line sign-in', () => {
  let svc;
  before(async () => { svc = await startService(['--cli-code-ttl', '1']); });
  after(async () => { await svc.stop(); });

  const start = async () => (await call(svc, 'POST', '/auth/cli/start', { body: {} })).json;
  const poll = (code, pollSecret) => call(svc, 'POST', '/auth/cli/poll', { body: { code, pollSecret } });

  it('grants one token to the terminal after a signed-in user approves the code', async () => {
    const acct = await signUp(svc);
    const cli = await start();
    assert.match(cli.code, /^[A-Z2-9]{4}-[A-Z2-9]{4}$/);
    assert.equal(cli.approvePath, `/cli-auth?code=${cli.code}`);
    assert.deepEqual((await poll(cli.code, cli.pollSecret)).json, { status: 'pending' });

    const anonymous = await call(svc, 'POST', '/auth/cli/approve', { body: { code: cli.code } });
    assert.equal(anonymous.status, 401);
    assert.ok(anonymous.json.error);

    const approve = await call(svc, 'POST', '/auth/cli/approve', { token: acct.token, body: { code: cli.code.toLowerCase() } });
    assert.equal(approve.status, 200, approve.text);
    assert.deepEqual(approve.json, { ok: true });

    const wrongSecret = await poll(cli.code, 'not-the-secret');
    assert.equal(wrongSecret.status, 404, 'only the terminal that asked can collect the token');

    const granted = await poll(cli.code, cli.pollSecret);
    assert.equal(granted.json.status, 'approved');
    assert.equal(granted.json.user.id, acct.user.id);
    const me = await call(svc, 'GET', '/auth/me', { token: granted.json.token });
    assert.equal(me.json.user.id, acct.user.id);

    const again = await poll(cli.code, cli.pollSecret);
    assert.equal(again.status, 410, 'a code grants its token once');
    const reapprove = await call(svc, 'POST', '/auth/cli/approve', { token: acct.token, body: { code: cli.code } });
    assert.equal(reapprove.status, 409);
    assert.equal(reapprove.json.error, 'This code has already been used');
  });

  it('refuses unknown, missing and expired codes with a reason', async () => {
    const acct = await signUp(svc);
    const unknown = await call(svc, 'POST', '/auth/cli/approve', { token: acct.token, body: { code: 'ZZZZ-ZZZZ' } });
    assert.equal(unknown.status, 404);
    assert.equal(unknown.json.error, 'Unknown code');
    const missing = await call(svc, 'POST', '/auth/cli/approve', { token: acct.token, body: {} });
    assert.equal(missing.status, 400);
    assert.equal(missing.json.error, 'Missing code');

    const cli = await start();
    await new Promise((r) => setTimeout(r, 2100));
    const expired = await call(svc, 'POST', '/auth/cli/approve', { token: acct.token, body: { code: cli.code } });
    assert.equal(expired.status, 410);
    assert.equal(expired.json.error, 'This code has expired');
    const polled = await poll(cli.code, cli.pollSecret);
    assert.equal(polled.status, 410);
  });
});

describe('open registration', () => {
  it('reports no invite requirement and ignores a given code', async () => {
    const svc = await startService();
    try {
      assert.deepEqual((await call(svc, 'GET', '/auth/config')).json, { inviteRequired: false });
      const res = await call(svc, 'POST', '/auth/register', {
        body: { email: 'open@lab.example', password: 'secret1', name: 'Open', inviteCode: 'anything' },
      });
      assert.equal(res.status, 200);
    } finally {
      await svc.stop();
    }
  });
});
