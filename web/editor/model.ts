// The paper document: the service's records and the editor's in-memory forms of them.

/** Setup fields held per open paper and sent with every agent instruction. */
export interface PaperSetup {
  paperType: string;
  title: string;
  researchField: string;
  targetVenue: string;
  citationFormat: string;
  language: string;
}

/** One section as the service sends it. */
export interface Section {
  id: string;
  num?: string;
  title?: string;
  content?: string;
  parent_id?: string | null;
  level?: number;
}

/** The editor's form of a section. */
export interface DraftChunk {
  id: string;
  num: string;
  heading: string;
  paragraphs: string[];
  parentId: string | null;
  level: number;
  isNew?: boolean;
  isEdited?: boolean;
  isRemoving?: boolean;
  editedAt?: number;
  updatedAt?: string;
}

/** A figure, table or equation anchored to a section. */
export interface Block {
  id: string;
  sectionId: string;
  blockType: string;
  label: string;
  caption: string;
  data: Record<string, unknown>;
  sortOrder: number;
  updatedAt: string;
}

/** An image figure that only the editor holds. */
export interface PlacedFigure {
  id: string;
  caption: string;
  afterSection: string;
  sourceFile?: string;
}

/** One entry of the bibliography, in the editor's form. */
export interface Reference {
  id: string;
  num: number;
  authors: string;
  year: number;
  title: string;
  journal: string;
  doi?: string;
  verified: boolean;
  content_source?: string;
  tldr?: string;
  abstract?: string | null;
  key_claims_json?: string | null;
  limitations?: string | null;
}

/** One export template offered by the service. */
export interface ExportTemplate {
  id: string;
  name: string;
  description: string;
}

/** The paper's service record; every field is read defensively. */
export type Paper = Record<string, unknown> & { id: string };

/** What the editor takes from a loaded paper record. */
export interface LoadedPaper {
  id: string;
  title: string;
  authors: string[];
  abstract: string;
  keywords: string[];
  setup: PaperSetup;
  chunks: DraftChunk[];
  blocks: Block[] | null;
  references: Reference[] | null;
  todos: unknown[] | null;
  projectMemoryLength: number;
  sessionMemoryLength: number;
}

/** The setup a screen holds before any paper is loaded. */
export const defaultSetup: PaperSetup = {
  paperType: "long_paper",
  title: "",
  researchField: "",
  targetVenue: "",
  citationFormat: "ACS",
  language: "en",
};

function text(value: unknown, fallback: string): string {
  return typeof value === "string" && value !== "" ? value : fallback;
}

function textList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : [];
}

/** Builds the setup record from a paper record, with the defaults for missing fields. */
export function setupFromPaper(paper: Record<string, unknown>): PaperSetup {
  return {
    paperType: text(paper.paper_type, defaultSetup.paperType),
    title: text(paper.title, ""),
    researchField: text(paper.research_field, ""),
    targetVenue: text(paper.target_venue, ""),
    citationFormat: text(paper.citation_format, defaultSetup.citationFormat),
    language: text(paper.language, defaultSetup.language),
  };
}

/** Maps the service's sections to draft chunks, filling number and heading by position. */
export function chunksFromSections(sections: unknown): DraftChunk[] {
  if (!Array.isArray(sections)) return [];
  return sections
    .filter((s): s is Record<string, unknown> => typeof s === "object" && s !== null)
    .map((s, i) => {
      const content = typeof s.content === "string" ? s.content : "";
      const level = typeof s.level === "number" && Number.isFinite(s.level) && s.level >= 1 ? Math.floor(s.level) : 1;
      const num = typeof s.num === "string" && s.num !== "" ? s.num : typeof s.num === "number" ? String(s.num) : String(i + 1);
      return {
        id: String(s.id ?? ""),
        num,
        heading: text(s.title, `Draft Chunk ${i + 1}`),
        paragraphs: content === "" ? [] : [content],
        parentId: typeof s.parent_id === "string" && s.parent_id !== "" ? s.parent_id : null,
        level,
      };
    });
}

/** True only for the service's two spellings of a confirmed reference. */
export function isVerified(value: unknown): boolean {
  return value === 1 || value === true;
}

/** Maps a loaded reference record with the load defaults for its empty fields. */
export function referenceFromRecord(r: Record<string, unknown>, currentYear: number): Reference {
  const ref: Reference = {
    id: String(r.id ?? ""),
    num: typeof r.num === "number" ? r.num : Number(r.num) || 0,
    authors: text(r.authors, "Author(s)"),
    year: typeof r.year === "number" ? r.year : Number(r.year) || currentYear,
    title: text(r.title, "Untitled"),
    journal: text(r.journal, "Journal"),
    verified: isVerified(r.verified),
  };
  if (typeof r.doi === "string" && r.doi !== "") ref.doi = r.doi;
  if (typeof r.content_source === "string") ref.content_source = r.content_source;
  if (typeof r.tldr === "string") ref.tldr = r.tldr;
  for (const key of ["abstract", "key_claims_json", "limitations"] as const) {
    if (typeof r[key] === "string" || r[key] === null) ref[key] = r[key] as string | null;
  }
  return ref;
}

/** Maps a reference sent by the agent as it stands, only normalising the verified flag. */
export function referenceFromAgent(r: Record<string, unknown>): Reference {
  return { ...(r as unknown as Reference), verified: isVerified(r.verified) };
}

function blockFromRecord(b: Record<string, unknown>): Block {
  return {
    id: String(b.id ?? ""),
    sectionId: String(b.sectionId ?? ""),
    blockType: String(b.blockType ?? ""),
    label: typeof b.label === "string" ? b.label : "",
    caption: typeof b.caption === "string" ? b.caption : "",
    data: typeof b.data === "object" && b.data !== null ? (b.data as Record<string, unknown>) : {},
    sortOrder: typeof b.sortOrder === "number" ? b.sortOrder : 0,
    updatedAt: typeof b.updatedAt === "string" ? b.updatedAt : "",
  };
}

/** Reads the paper's block list; null when the record holds no list. */
export function blocksFromPaper(paper: Record<string, unknown>): Block[] | null {
  if (!Array.isArray(paper.blocks)) return null;
  return paper.blocks.filter((b) => typeof b === "object" && b !== null).map((b) => blockFromRecord(b));
}

/** Reads a paper record into the editor's forms, applying every load default. */
export function loadPaper(paper: Paper, currentYear = new Date().getFullYear()): LoadedPaper {
  const refs = Array.isArray(paper.references) && paper.references.length > 0 ? paper.references : null;
  return {
    id: String(paper.id),
    title: typeof paper.title === "string" ? paper.title : "",
    authors: textList(paper.authors),
    abstract: typeof paper.abstract === "string" ? paper.abstract : "",
    keywords: textList(paper.keywords),
    setup: setupFromPaper(paper),
    chunks: chunksFromSections(paper.sections),
    blocks: blocksFromPaper(paper),
    references: refs
      ? refs.filter((r) => typeof r === "object" && r !== null).map((r) => referenceFromRecord(r, currentYear))
      : null,
    todos: Array.isArray(paper.todos) && paper.todos.length > 0 ? paper.todos : null,
    projectMemoryLength: typeof paper.projectMemory === "string" ? paper.projectMemory.length : 0,
    sessionMemoryLength: typeof paper.sessionMemory === "string" ? paper.sessionMemory.length : 0,
  };
}

/** The chunk's text as one string: its paragraphs joined by a blank line. */
export function chunkText(chunk: DraftChunk): string {
  return chunk.paragraphs.join("\n\n");
}

const whiteSpace = /\s/;

/** Number of white-space separated words in a text, counted without building the word list. */
function countWords(text: string): number {
  let words = 0;
  let inWord = false;
  for (let i = 0; i < text.length; i++) {
    const space = whiteSpace.test(text[i]!);
    if (!space && !inWord) words++;
    inWord = !space;
  }
  return words;
}

// Counts by paragraph list: a chunk's list is replaced whenever its text changes, and the outline
// asks for every chunk's count after each change to the paper.
const countedWords = new WeakMap<readonly string[], number>();

/** Number of white-space separated words in a chunk's paragraphs. */
export function wordCount(chunk: DraftChunk): number {
  let words = countedWords.get(chunk.paragraphs);
  if (words === undefined) {
    words = chunk.paragraphs.reduce((n, p) => n + countWords(p), 0);
    countedWords.set(chunk.paragraphs, words);
  }
  return words;
}

/** The `num` a section created in the editor gets: the chunk count plus one. */
export function nextSectionNumber(chunkCount: number): string {
  return String(chunkCount + 1);
}
