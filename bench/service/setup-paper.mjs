// Creates an account and a paper of 60 sections (with blocks and references) on a running
// service; prints the token and the paper id as JSON.
const base = process.argv[2];

async function call(method, path, token, body) {
  const res = await fetch(base + path, {
    method,
    headers: { 'Content-Type': 'application/json', ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${await res.text()}`);
  return res.json();
}

const words = 'the perovskite film shows grain growth under annealing with improved phase purity and carrier lifetime'.split(' ');
const paragraph = (n) => Array.from({ length: n }, (_, i) => words[i % words.length]).join(' ');

const { token } = await call('POST', '/auth/register', undefined, { email: `bench-${Date.now()}@lab.example`, password: 'bench-password', name: 'Bench' });
const paper = await call('POST', '/papers', token, { title: 'Benchmark paper' });
for (let i = 0; i < 60; i++) {
  const level = i % 4 === 0 ? 1 : 2;
  const s = await call('POST', `/papers/${paper.id}/sections`, token, { num: String(i + 1), title: `Section ${i + 1}`, content: paragraph(250), order: i, level });
  if (i % 6 === 0) await call('POST', `/papers/${paper.id}/blocks`, token, { sectionId: s.id, blockType: ['figure', 'table', 'equation'][i % 3] });
}
for (let i = 0; i < 30; i++) {
  await call('POST', `/papers/${paper.id}/refs`, token, { title: `Reference ${i + 1}`, authors: 'A. Author, B. Author', year: 2000 + i, journal: 'Journal', doi: `10.1000/bench.${i}` });
}
const full = await call('GET', `/papers/${paper.id}`, token);
process.stdout.write(JSON.stringify({ token, paperId: paper.id, sections: full.sections.length, bytes: JSON.stringify(full).length }) + '\n');
