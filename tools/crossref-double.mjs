#!/usr/bin/env node
// A CrossRef works-API double: GET /works/{doi} answers {status, message-type, message} like
// api.crossref.org for the DOIs below, 404 "Resource not found." for others, and 500 for the
// DOI "10.5555/server-error" so callers' failure paths can be exercised.
import { serveJson } from './scholarly-double-lib.mjs';

const works = {
  '10.1038/nature14539': {
    DOI: '10.1038/nature14539',
    title: ['Deep learning'],
    author: [
      { given: 'Yann', family: 'LeCun', sequence: 'first' },
      { given: 'Yoshua', family: 'Bengio', sequence: 'additional' },
      { given: 'Geoffrey', family: 'Hinton', sequence: 'additional' },
    ],
    issued: { 'date-parts': [[2015, 5, 27]] },
    'container-title': ['Nature'],
    type: 'journal-article',
  },
  '10.1021/ja00001a001': {
    DOI: '10.1021/ja00001a001',
    title: ['Perovskite films: grain growth / phase purity'],
    author: [{ given: 'Ana', family: 'Núñez' }, { name: 'The Film Consortium' }],
    'published-print': { 'date-parts': [[2019]] },
    'container-title': ['Journal of the American Chemical Society'],
    type: 'journal-article',
  },
};

serveJson('crossref', (method, url) => {
  if (method !== 'GET') return [405, { status: 'error', message: 'Method not allowed' }];
  const m = url.pathname.match(/^\/works\/(.+)$/);
  if (!m) return null;
  const doi = decodeURIComponent(m[1]).toLowerCase();
  if (doi === '10.5555/server-error') return [500, { status: 'error', message: 'Internal error' }];
  const work = works[doi];
  if (!work) return [404, 'Resource not found.'];
  return [200, { status: 'ok', 'message-type': 'work', 'message-version': '1.0.0', message: work }];
});
