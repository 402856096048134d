#!/usr/bin/env node
// An OpenAlex double: GET /authors?search=NAME and GET /works?filter=author.id:ID answer the
// list shape of api.openalex.org ({meta, results}) for the authors below.
import { serveJson } from './scholarly-double-lib.mjs';

const authors = [
  {
    id: 'https://openalex.org/A5023888391',
    display_name: 'Marie Curie',
    last_known_institutions: [{ display_name: 'University of Paris' }],
    works_count: 3,
  },
];

const works = {
  A5023888391: [
    { display_name: 'Radioactive substances', publication_year: 1904, cited_by_count: 900,
      primary_location: { source: { display_name: 'Annales de chimie' } } },
    { display_name: 'On a new radioactive substance', publication_year: 1898, cited_by_count: 1200,
      primary_location: { source: null } },
  ],
};

const page = (results) => [200, { meta: { count: results.length, page: 1, per_page: 25 }, results }];

serveJson('openalex', (method, url) => {
  if (method !== 'GET') return null;
  if (url.pathname === '/authors') {
    const q = (url.searchParams.get('search') ?? '').toLowerCase().trim();
    const found = authors.filter((a) => q && q.split(/\s+/).every((w) => a.display_name.toLowerCase().includes(w)));
    return page(found);
  }
  if (url.pathname === '/works') {
    const filter = url.searchParams.get('filter') ?? '';
    const m = filter.match(/author\.id:([A-Za-z0-9]+)/);
    const list = (m && works[m[1]]) || [];
    return page([...list].sort((a, b) => b.cited_by_count - a.cited_by_count));
  }
  return null;
});
