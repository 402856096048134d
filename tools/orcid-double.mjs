#!/usr/bin/env node
// An ORCID public-API double: GET /v3.0/{orcid}/record answers the v3.0 JSON record shape
// (person.name, activities-summary.employments and works) for the iDs below; 404 otherwise.
import { serveJson } from './scholarly-double-lib.mjs';

const work = (title, year, journal) => ({
  'work-summary': [
    {
      title: { title: { value: title } },
      'publication-date': year ? { year: { value: String(year) } } : null,
      'journal-title': journal ? { value: journal } : null,
      type: 'journal-article',
    },
  ],
});

const records = {
  '0000-0002-1825-0097': {
    'orcid-identifier': { path: '0000-0002-1825-0097' },
    person: { name: { 'given-names': { value: 'Josiah' }, 'family-name': { value: 'Carberry' }, 'credit-name': null } },
    'activities-summary': {
      employments: {
        'affiliation-group': [
          { summaries: [{ 'employment-summary': { organization: { name: 'Brown University' } } }] },
        ],
      },
      works: {
        group: [
          work('Psychoceramics: the study of cracked pots', 2012, 'Journal of Psychoceramics'),
          work('Untitled preprint without a year', null, null),
        ],
      },
    },
  },
};

serveJson('orcid', (method, url, req) => {
  const m = url.pathname.match(/^\/v3\.0\/([0-9X-]+)\/record$/);
  if (method !== 'GET' || !m) return null;
  if (!String(req.headers.accept ?? '').includes('json')) return [406, { error: 'JSON only in this double' }];
  const record = records[m[1]];
  return record ? [200, record] : [404, { 'response-code': 404, 'developer-message': 'Not found' }];
});
