import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { call, seg, signUp, startService } from './harness.mjs';

const LIMIT = 64 * 1024;

/** A multipart body built by hand, so malformed ones can be sent too. */
function multipart(parts, boundary = 'XyZzyBoundary') {
  const chunks = [];
  for (const p of parts) {
    let head = `--${boundary}\r\nContent-Disposition: form-data; name="${p.name}"`;
    if (p.filename !== undefined) head += `; filename="${p.filename}"`;
    head += '\r\n';
    if (p.type) head += `Content-Type: ${p.type}\r\n`;
    chunks.push(Buffer.from(head + '\r\n'), Buffer.from(p.data), Buffer.from('\r\n'));
  }
  chunks.push(Buffer.from(`--${boundary}--\r\n`));
  return { body: Buffer.concat(chunks), type: `multipart/form-data; boundary=${boundary}` };
}

describe('project files', () => {
  let svc, owner, other, paper;
  before(async () => {
    svc = await startService(['--upload-limit', String(LIMIT)]);
    owner = await signUp(svc);
    other = await signUp(svc);
    paper = (await call(svc, 'POST', '/papers', { token: owner.token, body: { title: 'Files' } })).json;
  });
  after(async () => { await svc.stop(); });

  const upload = (token, paperId, name, data, type) => {
    const form = new FormData();
    form.append('file', new Blob([data], type ? { type } : {}), name);
    return fetch(`${svc.base}/papers/${paperId}/files/upload`, { method: 'POST', headers: { Authorization: `Bearer ${token}` }, body: form });
  };
  const list = async () => (await call(svc, 'GET', `/papers/${paper.id}/files`, { token: owner.token })).json.projectFiles;
  const blobCount = () => readdirSync(path.join(svc.dataDir, 'blobs')).length;
  const tmpCount = () => readdirSync(path.join(svc.dataDir, 'tmp')).length;

  it('keeps names with blanks, "#", "/" and other characters as one file each', async () => {
    const names = ['plain.txt', 'with blank.csv', 'hash#1.md', 'a/b/../c.txt', '../../escape.txt', 'ünï cødé 🧪.txt', '%2F.txt'];
    for (const name of names) {
      const res = await upload(owner.token, paper.id, name, `content of ${name}`);
      assert.ok(res.ok, `${name}: ${res.status}`);
      assert.equal((await res.json()).file.name, name);
    }
    const files = await list();
    for (const name of names) {
      const f = files.find((x) => x.name === name);
      assert.ok(f, name);
      assert.equal(f.size, Buffer.byteLength(`content of ${name}`));
      const content = await call(svc, 'GET', `/papers/${paper.id}/files/${seg(name)}/content`, { token: owner.token });
      assert.equal(content.status, 200, name);
      assert.equal(content.json.content, `content of ${name}`);
    }
    assert.deepEqual(readdirSync(svc.dataDir).sort(), ['blobs', 'quorix.db', 'quorix.db-shm', 'quorix.db-wal', 'tmp'],
      'no user-given name reached the disk');
  });

  it('serves raw bytes with the stored media type', async () => {
    const png = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 1, 2, 255]);
    assert.ok((await upload(owner.token, paper.id, 'fig 1.png', png, 'image/png')).ok);
    assert.ok((await upload(owner.token, paper.id, 'data.csv', 'a,b\n1,2\n')).ok);
    const raw = await call(svc, 'GET', `/papers/${paper.id}/files/${seg('fig 1.png')}/raw`, { token: owner.token });
    assert.equal(raw.status, 200);
    assert.equal(raw.headers.get('content-type'), 'image/png');
    assert.deepEqual(raw.bytes, png);
    const files = await list();
    assert.equal(files.find((f) => f.name === 'data.csv').type, 'text/csv', 'type from the extension when the part has none');
  });

  it('replaces a file uploaded again under the same name', async () => {
    const before = blobCount();
    assert.ok((await upload(owner.token, paper.id, 'same.txt', 'one')).ok);
    assert.ok((await upload(owner.token, paper.id, 'same.txt', 'second version')).ok);
    assert.equal(blobCount(), before + 1, 'the old blob is removed');
    const files = (await list()).filter((f) => f.name === 'same.txt');
    assert.equal(files.length, 1);
    assert.equal(files[0].size, 'second version'.length);
  });

  it('renames, refuses a taken name, and deletes with JSON answers', async () => {
    assert.ok((await upload(owner.token, paper.id, 'old name.txt', 'x')).ok);
    assert.ok((await upload(owner.token, paper.id, 'taken.txt', 'y')).ok);
    const taken = await call(svc, 'PATCH', `/papers/${paper.id}/files/${seg('old name.txt')}`, { token: owner.token, body: { newName: 'taken.txt' } });
    assert.equal(taken.status, 409);
    const missing = await call(svc, 'PATCH', `/papers/${paper.id}/files/${seg('nope.txt')}`, { token: owner.token, body: { newName: 'z.txt' } });
    assert.equal(missing.status, 404);
    const empty = await call(svc, 'PATCH', `/papers/${paper.id}/files/${seg('old name.txt')}`, { token: owner.token, body: { newName: '' } });
    assert.equal(empty.status, 400);
    const ok = await call(svc, 'PATCH', `/papers/${paper.id}/files/${seg('old name.txt')}`, { token: owner.token, body: { newName: 'new/name #2.txt' } });
    assert.equal(ok.status, 200);
    assert.equal(ok.json.file.name, 'new/name #2.txt');
    const content = await call(svc, 'GET', `/papers/${paper.id}/files/${seg('new/name #2.txt')}/content`, { token: owner.token });
    assert.equal(content.json.content, 'x');
    const del = await call(svc, 'DELETE', `/papers/${paper.id}/files/${seg('new/name #2.txt')}`, { token: owner.token });
    assert.equal(del.status, 200);
    assert.equal(del.json.ok, true);
    assert.ok(!(await list()).some((f) => f.name === 'new/name #2.txt'));
  });

  it('saves text content and reads QUORIX.md as the project memory', async () => {
    const put = await call(svc, 'PUT', `/papers/${paper.id}/files/QUORIX.md/content`, { token: owner.token, body: { content: '# Memory\nUse SI units.' } });
    assert.equal(put.status, 200);
    assert.equal(typeof put.json, 'object');
    const p = (await call(svc, 'GET', `/papers/${paper.id}`, { token: owner.token })).json;
    assert.equal(p.projectMemory, '# Memory\nUse SI units.');
    const bad = await call(svc, 'PUT', `/papers/${paper.id}/files/QUORIX.md/content`, { token: owner.token, body: { content: 7 } });
    assert.equal(bad.status, 400);
  });

  it('refuses malformed multipart bodies with 400 and keeps nothing', async () => {
    const filesBefore = (await list()).length;
    const blobsBefore = blobCount();
    const good = multipart([{ name: 'file', filename: 'ok.txt', data: 'hello' }]);
    const cases = [
      ['no closing delimiter', good.body.subarray(0, good.body.length - 12), good.type],
      ['no boundary in the type', good.body, 'multipart/form-data'],
      ['not multipart', good.body, 'application/json'],
      ['part without a name', Buffer.from('--B\r\nContent-Disposition: form-data\r\n\r\nx\r\n--B--\r\n'), 'multipart/form-data; boundary=B'],
      ['no file part', multipart([{ name: 'note', data: 'x' }]).body, multipart([]).type],
      ['garbage', Buffer.from('this is not a form at all'), 'multipart/form-data; boundary=B'],
    ];
    for (const [what, body, type] of cases) {
      const res = await call(svc, 'POST', `/papers/${paper.id}/files/upload`, { token: owner.token, raw: body, headers: { 'Content-Type': type } });
      assert.equal(res.status, 400, what);
      assert.ok(res.json?.error, what);
    }
    assert.equal((await list()).length, filesBefore);
    assert.equal(blobCount(), blobsBefore);
    assert.equal(tmpCount(), 0, 'temporary files are removed');
    const fine = await call(svc, 'POST', `/papers/${paper.id}/files/upload`, { token: owner.token, raw: good.body, headers: { 'Content-Type': good.type } });
    assert.equal(fine.status, 201, 'the same form, complete, is accepted');
  });

  it('answers 413 over the upload limit and keeps nothing', async () => {
    const filesBefore = (await list()).length;
    const blobsBefore = blobCount();
    const atLimit = await upload(owner.token, paper.id, 'at-limit.bin', Buffer.alloc(LIMIT, 1));
    assert.ok(atLimit.ok, 'a file of exactly the limit is accepted');
    // Over the limit but inside the framing slack: refused while streaming, not by length.
    const over = await upload(owner.token, paper.id, 'over.bin', Buffer.alloc(LIMIT + 1, 2));
    assert.equal(over.status, 413);
    assert.ok((await over.json()).error);
    // Far over: refused from the Content-Length alone.
    const huge = await upload(owner.token, paper.id, 'huge.bin', Buffer.alloc(4 * 1024 * 1024, 3));
    assert.equal(huge.status, 413);
    const names = (await list()).map((f) => f.name);
    assert.ok(!names.includes('over.bin') && !names.includes('huge.bin'));
    assert.equal(names.length, filesBefore + 1);
    assert.equal(blobCount(), blobsBefore + 1);
    assert.equal(tmpCount(), 0);
  });

  it('stores /files/upload among the named paper\'s files', async () => {
    const form = new FormData();
    form.append('file', new Blob(['x,y\n1,2\n']), 'scan 01.xy');
    form.append('paperId', paper.id);
    form.append('technique', 'unknown');
    const res = await fetch(`${svc.base}/files/upload`, { method: 'POST', headers: { Authorization: `Bearer ${owner.token}` }, body: form });
    assert.ok(res.ok, String(res.status));
    assert.ok((await list()).some((f) => f.name === 'scan 01.xy'));
    const noPaper = new FormData();
    noPaper.append('file', new Blob(['x']), 'lost.txt');
    const refused = await fetch(`${svc.base}/files/upload`, { method: 'POST', headers: { Authorization: `Bearer ${owner.token}` }, body: noPaper });
    assert.equal(refused.status, 400);
    const foreign = new FormData();
    foreign.append('file', new Blob(['x']), 'intruder.txt');
    foreign.append('paperId', paper.id);
    const other404 = await fetch(`${svc.base}/files/upload`, { method: 'POST', headers: { Authorization: `Bearer ${other.token}` }, body: foreign });
    assert.equal(other404.status, 404);
  });

  it('answers 404 to another account for every file route', async () => {
    assert.ok((await upload(owner.token, paper.id, 'secret.txt', 'top secret')).ok);
    const res = await upload(other.token, paper.id, 'intruder.txt', 'x');
    assert.equal(res.status, 404);
    const attempts = [
      ['GET', `/papers/${paper.id}/files`],
      ['GET', `/papers/${paper.id}/files/secret.txt/content`],
      ['GET', `/papers/${paper.id}/files/secret.txt/raw`],
      ['PUT', `/papers/${paper.id}/files/secret.txt/content`, { content: 'overwritten' }],
      ['PATCH', `/papers/${paper.id}/files/secret.txt`, { newName: 'mine.txt' }],
      ['DELETE', `/papers/${paper.id}/files/secret.txt`],
    ];
    for (const [method, p, body] of attempts) {
      const r = await call(svc, method, p, { token: other.token, body });
      assert.equal(r.status, 404, `${method} ${p}`);
      assert.ok(!r.text.includes('top secret'));
    }
    const content = await call(svc, 'GET', `/papers/${paper.id}/files/secret.txt/content`, { token: owner.token });
    assert.equal(content.json.content, 'top secret');
    assert.ok(!(await list()).some((f) => f.name === 'intruder.txt'));
  });

  it('removes the files of a deleted paper from disk', async () => {
    const p = (await call(svc, 'POST', '/papers', { token: owner.token, body: { title: 'Doomed' } })).json;
    const before = blobCount();
    assert.ok((await upload(owner.token, p.id, 'a.txt', 'a')).ok);
    assert.ok((await upload(owner.token, p.id, 'b.txt', 'b')).ok);
    assert.equal(blobCount(), before + 2);
    await call(svc, 'DELETE', `/papers/${p.id}`, { token: owner.token });
    assert.equal(blobCount(), before);
  });
});
