import assert from 'node:assert/strict';
import { deflateRawSync } from 'node:zlib';
import { after, before, describe, it } from 'node:test';
import { call, signUp, startDouble, startService } from './harness.mjs';

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (buf) => {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};

/** A zip archive; each entry stored or deflated. */
function zip(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const { name, text, deflate } of entries) {
    const data = Buffer.from(text);
    const packed = deflate ? deflateRawSync(data) : data;
    const nameBuf = Buffer.from(name);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0); local.writeUInt16LE(20, 4); local.writeUInt16LE(deflate ? 8 : 0, 8);
    local.writeUInt32LE(crc32(data), 14); local.writeUInt32LE(packed.length, 18); local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBuf.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0); central.writeUInt16LE(20, 4); central.writeUInt16LE(20, 6);
    central.writeUInt16LE(deflate ? 8 : 0, 10); central.writeUInt32LE(crc32(data), 16);
    central.writeUInt32LE(packed.length, 20); central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBuf.length, 28); central.writeUInt32LE(offset, 42);
    locals.push(local, nameBuf, packed);
    centrals.push(central, nameBuf);
    offset += 30 + nameBuf.length + packed.length;
  }
  const cd = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0); end.writeUInt16LE(entries.length, 8); end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(cd.length, 12); end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, cd, end]);
}

/** A one-page PDF with an optional Info title and one line of text. */
function pdf({ title, text }) {
  const stream = `BT /F1 12 Tf 20 150 Td (${text}) Tj ET`;
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
    `<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
    title ? `<< /Title (${title}) >>` : '<< >>',
  ];
  let out = '%PDF-1.4\n';
  const offsets = [];
  objects.forEach((body, i) => {
    offsets.push(out.length);
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const o of offsets) out += `${String(o).padStart(10, '0')} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R /Info 6 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

describe('researcher profile', () => {
  let svc, orcid, openalex, owner;
  before(async () => {
    orcid = await startDouble('orcid');
    openalex = await startDouble('openalex');
    svc = await startService(['--orcid-url', orcid.url, '--openalex-url', openalex.url]);
    owner = await signUp(svc);
  });
  after(async () => {
    await svc.stop();
    orcid.stop();
    openalex.stop();
  });

  it('stores the profile and refuses fields of the wrong type', async () => {
    assert.deepEqual((await call(svc, 'GET', '/profile', { token: owner.token })).json, { profile: null });
    const profile = {
      display_name: 'Marie Curie', institution: 'University of Paris', orcid: '', research_fields: ['Radioactivity'],
      methods: ['Electrometry'], keywords: ['radium'], top_papers: [{ title: 'Radioactive substances', year: 1904, venue: '', citations: 900 }],
      preferred_venues: ['Comptes rendus'], citation_style: 'ACS', language: 'en', raw_profile: 'Summary.',
    };
    const put = await call(svc, 'PUT', '/profile', { token: owner.token, body: profile });
    assert.equal(put.status, 200);
    assert.equal(put.json.ok, true);
    assert.deepEqual((await call(svc, 'GET', '/profile', { token: owner.token })).json.profile, profile);
    for (const body of [{ research_fields: 'x' }, { top_papers: ['x'] }, { display_name: 3 }]) {
      assert.equal((await call(svc, 'PUT', '/profile', { token: owner.token, body })).status, 400, JSON.stringify(body));
    }
    const other = await signUp(svc);
    assert.deepEqual((await call(svc, 'GET', '/profile', { token: other.token })).json, { profile: null });
  });

  it('reads the title of uploaded papers', async () => {
    const docxCore = zip([
      { name: 'word/document.xml', text: '<w:document><w:body><w:p><w:r><w:t>Body first</w:t></w:r></w:p></w:body></w:document>', deflate: true },
      { name: 'docProps/core.xml', text: '<cp:coreProperties><dc:title>Grain Growth &amp; Phase Purity</dc:title></cp:coreProperties>' },
    ]);
    const docxBody = zip([
      { name: 'word/document.xml', deflate: true, text:
        '<w:document><w:body><w:p><w:pPr/></w:p><w:p><w:r><w:t xml:space="preserve">Thin </w:t></w:r><w:r><w:t>Film Growth</w:t></w:r></w:p></w:body></w:document>' },
    ]);
    const cases = [
      ['paper.pdf', pdf({ title: 'Perovskite Solar Cells at Scale', text: 'Ignored body text here' }), 'Perovskite Solar Cells at Scale'],
      ['untitled.pdf', pdf({ text: 'A Study of Thin Films' }), 'A Study of Thin Films'],
      ['core.docx', docxCore, 'Grain Growth & Phase Purity'],
      ['body.docx', docxBody, 'Thin Film Growth'],
      ['notes.md', '\n\n# Catalysis in Water\n\nText', 'Catalysis in Water'],
      ['draft.tex', '\\documentclass{article}\n\\title{Quantum \\emph{Dots} Revisited}\n', 'Quantum \\emph{Dots} Revisited'],
      ['plain.txt', '   \nFirst line is the title\nsecond', 'First line is the title'],
    ];
    for (const [name, bytes, title] of cases) {
      const form = new FormData();
      form.append('file', new Blob([bytes]), name);
      const res = await fetch(`${svc.base}/profile/upload`, { method: 'POST', headers: { Authorization: `Bearer ${owner.token}` }, body: form });
      assert.equal(res.status, 200, name);
      assert.equal((await res.json()).title, title, name);
    }
    const form = new FormData();
    form.append('file', new Blob([Buffer.from([1, 2, 3])]), 'image.png');
    const refused = await fetch(`${svc.base}/profile/upload`, { method: 'POST', headers: { Authorization: `Bearer ${owner.token}` }, body: form });
    assert.equal(refused.status, 415);
    assert.ok((await refused.json()).error);
  });

  it('looks researchers up by ORCID iD, name or e-mail', async () => {
    const lookup = (query) => call(svc, 'POST', '/profile/lookup', { token: owner.token, body: { query } });
    const byOrcid = await lookup('https://orcid.org/0000-0002-1825-0097');
    assert.equal(byOrcid.status, 200);
    assert.equal(byOrcid.json.name, 'Josiah Carberry');
    assert.equal(byOrcid.json.institution, 'Brown University');
    assert.deepEqual(byOrcid.json.papers[0], { title: 'Psychoceramics: the study of cracked pots', year: 2012, venue: 'Journal of Psychoceramics', citations: 0 });
    assert.deepEqual(byOrcid.json.papers[1], { title: 'Untitled preprint without a year', year: 0, venue: '', citations: 0 });

    for (const query of ['Marie Curie', 'marie.curie@sorbonne.example']) {
      const res = await lookup(query);
      assert.equal(res.status, 200, query);
      assert.equal(res.json.name, 'Marie Curie');
      assert.equal(res.json.institution, 'University of Paris');
      assert.deepEqual(res.json.papers.map((p) => [p.title, p.citations, p.venue]), [
        ['On a new radioactive substance', 1200, ''],
        ['Radioactive substances', 900, 'Annales de chimie'],
      ]);
    }
    assert.equal((await lookup('0000-0000-0000-0000')).status, 404);
    assert.equal((await lookup('Nobody Atall')).status, 404);
    assert.equal((await lookup('   ')).status, 400);
  });
});

describe('researcher look-up without its directories', () => {
  it('answers 502 when the directory cannot be reached', async () => {
    const svc = await startService(['--orcid-url', 'http://127.0.0.1:9', '--openalex-url', 'http://127.0.0.1:9']);
    try {
      const owner = await signUp(svc);
      const res = await call(svc, 'POST', '/profile/lookup', { token: owner.token, body: { query: 'Marie Curie' } });
      assert.equal(res.status, 502);
      assert.ok(res.json.error);
    } finally {
      await svc.stop();
    }
  });
});
