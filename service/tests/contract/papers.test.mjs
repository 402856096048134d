import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { call, signUp, startDouble, startService } from './harness.mjs';

describe('papers, sections, blocks and references', () => {
  let svc, crossref, owner, other;
  before(async () => {
    crossref = await startDouble('crossref');
    svc = await startService(['--crossref-url', crossref.url]);
    owner = await signUp(svc);
    other = await signUp(svc);
  });
  after(async () => {
    await svc.stop();
    crossref.stop();
  });

  const newPaper = async (token = owner.token, title = 'Paper') =>
    (await call(svc, 'POST', '/papers', { token, body: { title } })).json;
  const addSection = async (paperId, fields) =>
    call(svc, 'POST', `/papers/${paperId}/sections`, { token: owner.token, body: { num: '', title: '', content: '', ...fields } });
  const getPaper = async (id) => (await call(svc, 'GET', `/papers/${id}`, { token: owner.token })).json;

  it('creates a draft paper and lists its summary with word count and UTC time', async () => {
    const created = await call(svc, 'POST', '/papers', { token: owner.token, body: { title: 'Untitled Paper' } });
    assert.ok(created.status >= 200 && created.status < 300);
    const p = created.json;
    assert.equal(p.status, 'draft');
    assert.deepEqual([p.sections, p.blocks, p.references, p.todos], [[], [], [], []]);
    await addSection(p.id, { title: 'Intro', content: 'one two  three\nfour', order: 0, level: 1 });
    const list = (await call(svc, 'GET', '/papers', { token: owner.token })).json;
    assert.ok(Array.isArray(list));
    const summary = list.find((x) => x.id === p.id);
    assert.equal(summary.word_count, 4);
    assert.equal(summary.title, 'Untitled Paper');
    assert.match(summary.updated_at, /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/);
    const otherList = (await call(svc, 'GET', '/papers', { token: other.token })).json;
    assert.ok(!otherList.some((x) => x.id === p.id), 'another account never sees the paper');
  });

  it('patches writable fields and refuses wrong types and unknown statuses', async () => {
    const p = await newPaper();
    const patch = { title: 'T', authors: ['A. One', 'B. Two'], abstract: 'Abs', keywords: ['k1'], status: 'review', paper_type: 'survey', citation_format: 'IEEE' };
    const res = await call(svc, 'PATCH', `/papers/${p.id}`, { token: owner.token, body: patch });
    assert.equal(res.status, 200);
    const got = await getPaper(p.id);
    for (const [k, v] of Object.entries(patch)) assert.deepEqual(got[k], v, k);
    for (const body of [{ status: 'published' }, { authors: 'A. One' }, { keywords: [1] }, { shared: 'yes' }, { title: 5 }]) {
      const bad = await call(svc, 'PATCH', `/papers/${p.id}`, { token: owner.token, body });
      assert.equal(bad.status, 400, JSON.stringify(body));
    }
    assert.equal((await getPaper(p.id)).status, 'review', 'refused patches change nothing');
  });

  it('sets each new section\'s parent to the nearest earlier section of lower level', async () => {
    const p = await newPaper();
    const ids = {};
    // [name, order, level, expected parent]
    const steps = [
      ['A', 0, 1, null],
      ['A1', 1, 2, 'A'],
      ['A1a', 2, 3, 'A1'],
      ['B', 3, 1, null],
      ['B1', 4, 2, 'B'],
      ['A2', 3, 2, 'A'],      // inserted before B: nearest lower level before it is A (A1a is level 3)
      ['Top', 0, 2, null],    // level 2 at the very start: nothing before it
    ];
    for (const [name, order, level, parent] of steps) {
      const res = await addSection(p.id, { title: name, order, level });
      assert.ok(res.status >= 200 && res.status < 300);
      ids[name] = res.json.id;
      assert.equal(res.json.parent_id, parent ? ids[parent] : null, name);
    }
    const paper = await getPaper(p.id);
    assert.deepEqual(paper.sections.map((s) => s.title), ['Top', 'A', 'A1', 'A1a', 'A2', 'B', 'B1']);
    assert.deepEqual(paper.sections.map((s) => s.level), [2, 1, 2, 3, 2, 1, 2]);
  });

  it('reorders only with exactly the paper\'s section ids', async () => {
    const p = await newPaper();
    const a = (await addSection(p.id, { title: 'a', order: 0 })).json.id;
    const b = (await addSection(p.id, { title: 'b', order: 1 })).json.id;
    const c = (await addSection(p.id, { title: 'c', order: 2 })).json.id;
    const foreign = (await call(svc, 'POST', `/papers/${(await newPaper()).id}/sections`, { token: owner.token, body: { title: 'x', order: 0 } })).json.id;
    for (const orderedIds of [[a, b], [a, b, c, c], [a, b, foreign], [a, b, c, foreign], 'abc']) {
      const res = await call(svc, 'PUT', `/papers/${p.id}/sections/order`, { token: owner.token, body: { orderedIds } });
      assert.equal(res.status, 400, JSON.stringify(orderedIds));
    }
    const ok = await call(svc, 'PUT', `/papers/${p.id}/sections/order`, { token: owner.token, body: { orderedIds: [c, a, b] } });
    assert.equal(ok.status, 200);
    assert.ok(ok.json && typeof ok.json === 'object');
    assert.deepEqual((await getPaper(p.id)).sections.map((s) => s.title), ['c', 'a', 'b']);
  });

  it('patches a section\'s content or title and keeps the word count current', async () => {
    const p = await newPaper();
    const s = (await addSection(p.id, { title: 'S', content: 'a b', order: 0 })).json.id;
    await call(svc, 'PATCH', `/papers/${p.id}/sections/${s}`, { token: owner.token, body: { content: 'one two three four five' } });
    await call(svc, 'PATCH', `/papers/${p.id}/sections/${s}`, { token: owner.token, body: { title: 'Renamed' } });
    const paper = await getPaper(p.id);
    assert.equal(paper.word_count, 5);
    assert.deepEqual([paper.sections[0].title, paper.sections[0].content], ['Renamed', 'one two three four five']);
    const missing = await call(svc, 'PATCH', `/papers/${p.id}/sections/nope`, { token: owner.token, body: { title: 'x' } });
    assert.equal(missing.status, 404);
  });

  it('deletes a section with its subsections and their blocks, answering JSON', async () => {
    const p = await newPaper();
    const a = (await addSection(p.id, { title: 'A', order: 0, level: 1, content: 'w w w' })).json.id;
    const a1 = (await addSection(p.id, { title: 'A1', order: 1, level: 2 })).json.id;
    await addSection(p.id, { title: 'A1a', order: 2, level: 3 });
    const b = (await addSection(p.id, { title: 'B', order: 3, level: 1, content: 'x' })).json.id;
    await call(svc, 'POST', `/papers/${p.id}/blocks`, { token: owner.token, body: { sectionId: a1, blockType: 'figure' } });
    const keep = (await call(svc, 'POST', `/papers/${p.id}/blocks`, { token: owner.token, body: { sectionId: b, blockType: 'table' } })).json;
    const del = await call(svc, 'DELETE', `/papers/${p.id}/sections/${a}`, { token: owner.token });
    assert.equal(del.status, 200);
    assert.equal(typeof del.json, 'object');
    const paper = await getPaper(p.id);
    assert.deepEqual(paper.sections.map((s) => s.id), [b]);
    assert.deepEqual(paper.blocks.map((x) => x.id), [keep.id]);
    assert.equal(paper.word_count, 1);
  });

  it('numbers block labels per kind in document order', async () => {
    const p = await newPaper();
    const s1 = (await addSection(p.id, { title: 'One', order: 0 })).json.id;
    const s2 = (await addSection(p.id, { title: 'Two', order: 1 })).json.id;
    const add = async (sectionId, blockType) =>
      (await call(svc, 'POST', `/papers/${p.id}/blocks`, { token: owner.token, body: { sectionId, blockType } })).json;
    const f2 = await add(s2, 'figure');
    assert.equal(f2.label, 'Figure 1');
    const f1 = await add(s1, 'figure');
    assert.equal(f1.label, 'Figure 1', 'a figure in an earlier section takes number 1');
    const t = await add(s2, 'table');
    const e1 = await add(s1, 'equation');
    const e2 = await add(s2, 'equation');
    assert.deepEqual([t.label, e1.label, e2.label], ['Table 1', 'Eq. 1', 'Eq. 2']);
    assert.deepEqual(Object.keys(t).sort(), ['blockType', 'caption', 'data', 'id', 'label', 'sectionId', 'sortOrder', 'updatedAt']);
    assert.deepEqual(t.data, { headers: ['Column 1', 'Column 2'], rows: [['', '']] });
    const labels = Object.fromEntries((await getPaper(p.id)).blocks.map((x) => [x.id, x.label]));
    assert.equal(labels[f1.id], 'Figure 1');
    assert.equal(labels[f2.id], 'Figure 2', 'the later figure is renumbered');
    for (const body of [{ sectionId: s1, blockType: 'chart' }, { sectionId: 'nope', blockType: 'figure' }, { blockType: 'figure' }]) {
      assert.equal((await call(svc, 'POST', `/papers/${p.id}/blocks`, { token: owner.token, body })).status, 400);
    }
  });

  it('answers 409 with currentUpdatedAt for a stale block update', async () => {
    const p = await newPaper();
    const s = (await addSection(p.id, { title: 'S', order: 0 })).json.id;
    const block = (await call(svc, 'POST', `/papers/${p.id}/blocks`, { token: owner.token, body: { sectionId: s, blockType: 'equation' } })).json;
    const first = await call(svc, 'PATCH', `/papers/${p.id}/blocks/${block.id}`, {
      token: owner.token, body: { data: { latex: 'E=mc^2' }, expectedUpdatedAt: block.updatedAt },
    });
    assert.equal(first.status, 200);
    assert.notEqual(first.json.updatedAt, block.updatedAt);
    // The same (now outdated) stamp again, sent right away: must not overwrite.
    const stale = await call(svc, 'PATCH', `/papers/${p.id}/blocks/${block.id}`, {
      token: owner.token, body: { caption: 'late', expectedUpdatedAt: block.updatedAt },
    });
    assert.equal(stale.status, 409);
    assert.equal(stale.json.currentUpdatedAt, first.json.updatedAt);
    const fresh = await call(svc, 'PATCH', `/papers/${p.id}/blocks/${block.id}`, {
      token: owner.token, body: { caption: 'Mass-energy', expectedUpdatedAt: first.json.updatedAt },
    });
    assert.equal(fresh.status, 200);
    const stored = (await getPaper(p.id)).blocks[0];
    assert.deepEqual([stored.caption, stored.data], ['Mass-energy', { latex: 'E=mc^2' }]);
    const badData = await call(svc, 'PATCH', `/papers/${p.id}/blocks/${block.id}`, { token: owner.token, body: { data: [1] } });
    assert.equal(badData.status, 400);
    const del = await call(svc, 'DELETE', `/papers/${p.id}/blocks/${block.id}`, { token: owner.token });
    assert.equal(del.status, 200);
    assert.equal(typeof del.json, 'object');
    assert.equal((await getPaper(p.id)).blocks.length, 0);
  });

  it('patches reference fields and answers the whole reference', async () => {
    const p = await newPaper();
    const ref = (await call(svc, 'POST', `/papers/${p.id}/refs`, { token: owner.token, body: { title: 'Old', authors: 'X', year: 2001 } })).json;
    assert.equal(ref.num, 1);
    const res = await call(svc, 'PATCH', `/papers/${p.id}/refs/${ref.id}`, {
      token: owner.token, body: { title: 'New', verified: true, doi: '10.1/x', year: null, key_claims_json: '["a"]' },
    });
    assert.equal(res.status, 200);
    assert.equal(res.json.id, ref.id);
    assert.equal(res.json.title, 'New');
    assert.equal(res.json.verified, true);
    assert.equal(res.json.year, null);
    assert.equal(res.json.authors, 'X', 'fields not sent stay');
    assert.equal(res.json.key_claims_json, '["a"]');
    assert.equal((await call(svc, 'PATCH', `/papers/${p.id}/refs/${ref.id}`, { token: owner.token, body: { year: 'soon' } })).status, 400);
    assert.equal((await getPaper(p.id)).references[0].title, 'New');
  });

  it('verifies DOIs through CrossRef', async () => {
    const found = await call(svc, 'GET', `/references/verify/${encodeURIComponent('10.1038/nature14539')}`, { token: owner.token });
    assert.equal(found.status, 200);
    assert.deepEqual(
      { title: found.json.title, authors: found.json.authors, year: found.json.year, journal: found.json.journal },
      { title: 'Deep learning', authors: 'Yann LeCun, Yoshua Bengio, Geoffrey Hinton', year: 2015, journal: 'Nature' },
    );
    const prefixed = await call(svc, 'GET', `/references/verify/${encodeURIComponent('https://doi.org/10.1021/JA00001A001')}`, { token: owner.token });
    assert.equal(prefixed.json.authors, 'Ana Núñez, The Film Consortium');
    assert.equal(prefixed.json.year, 2019);
    assert.equal((await call(svc, 'GET', `/references/verify/${encodeURIComponent('10.9999/none')}`, { token: owner.token })).status, 404);
    assert.equal((await call(svc, 'GET', `/references/verify/${encodeURIComponent('10.5555/server-error')}`, { token: owner.token })).status, 502);
  });

  it('shows a paper at /shared only while its owner shares it', async () => {
    const p = await newPaper(owner.token, 'Shared one');
    await addSection(p.id, { title: 'Body', content: 'text', order: 0 });
    await call(svc, 'PUT', `/papers/${p.id}/session-memory`, { token: owner.token, body: { content: 'private notes' } });
    assert.equal((await call(svc, 'GET', `/shared/${p.id}`)).status, 404);
    await call(svc, 'PATCH', `/papers/${p.id}`, { token: owner.token, body: { shared: true } });
    const shared = await call(svc, 'GET', `/shared/${p.id}`);
    assert.equal(shared.status, 200);
    assert.equal(shared.json.title, 'Shared one');
    assert.equal(shared.json.sections[0].content, 'text');
    assert.ok(!shared.text.includes('private notes'), 'session memory stays private');
    await call(svc, 'PATCH', `/papers/${p.id}`, { token: owner.token, body: { shared: false } });
    assert.equal((await call(svc, 'GET', `/shared/${p.id}`)).status, 404);
  });

  it('answers 404 to another account for every paper route and changes nothing', async () => {
    const p = await newPaper(owner.token, 'Mine');
    const s = (await addSection(p.id, { title: 'S', order: 0, content: 'keep' })).json.id;
    const b = (await call(svc, 'POST', `/papers/${p.id}/blocks`, { token: owner.token, body: { sectionId: s, blockType: 'figure' } })).json.id;
    const r = (await call(svc, 'POST', `/papers/${p.id}/refs`, { token: owner.token, body: { title: 'R' } })).json.id;
    const attempts = [
      ['GET', `/papers/${p.id}`],
      ['PATCH', `/papers/${p.id}`, { title: 'stolen' }],
      ['DELETE', `/papers/${p.id}`],
      ['POST', `/papers/${p.id}/sections`, { title: 'x', order: 0 }],
      ['PATCH', `/papers/${p.id}/sections/${s}`, { content: 'stolen' }],
      ['PUT', `/papers/${p.id}/sections/order`, { orderedIds: [s] }],
      ['DELETE', `/papers/${p.id}/sections/${s}`],
      ['POST', `/papers/${p.id}/blocks`, { sectionId: s, blockType: 'table' }],
      ['PATCH', `/papers/${p.id}/blocks/${b}`, { caption: 'stolen' }],
      ['DELETE', `/papers/${p.id}/blocks/${b}`],
      ['PATCH', `/papers/${p.id}/refs/${r}`, { title: 'stolen' }],
      ['GET', `/papers/${p.id}/files`],
      ['GET', `/papers/${p.id}/session-memory`],
      ['PUT', `/papers/${p.id}/session-memory`, { content: 'stolen' }],
      ['GET', `/ai/conversation/${p.id}`],
      ['DELETE', `/ai/conversation/${p.id}`],
      ['DELETE', `/ai/conversation/${p.id}/last-stub`],
    ];
    for (const [method, path, body] of attempts) {
      const res = await call(svc, method, path, { token: other.token, body });
      assert.equal(res.status, 404, `${method} ${path}`);
    }
    const paper = await getPaper(p.id);
    assert.equal(paper.title, 'Mine');
    assert.equal(paper.sections[0].content, 'keep');
    assert.equal(paper.blocks.length, 1);
    assert.equal(paper.references[0].title, 'R');
  });

  it('deletes a paper with everything it owns, answering JSON', async () => {
    const p = await newPaper();
    await addSection(p.id, { title: 'S', order: 0 });
    const del = await call(svc, 'DELETE', `/papers/${p.id}`, { token: owner.token });
    assert.equal(del.status, 200);
    assert.equal(del.json.ok, true);
    assert.equal((await call(svc, 'GET', `/papers/${p.id}`, { token: owner.token })).status, 404);
    assert.equal((await call(svc, 'DELETE', `/papers/${p.id}`, { token: owner.token })).status, 404);
  });
});
