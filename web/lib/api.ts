/**
 * The client of the writing service: one request routine, `apiRequest`, and the `api` object
 * whose operations each send one request. The token is read from storage for every request and
 * never cached, so signing in or out takes effect on the next call.
 */
import type {
  ApiKeyCreated,
  ApiKeyList,
  ApiLogList,
  ConversationAnswer,
  CreatedSection,
  ExportTemplateList,
  FileContentAnswer,
  PaperSummary,
  ProfileGenerateAnswer,
  ProfileLookupAnswer,
  ProjectFileList,
  TransformAnswer,
  UpdatedBlockAnswer,
  VerifiedDoi,
} from "./records";

/** The service's base address; every endpoint path is appended to it unchanged. */
export const API_BASE: string = __API_BASE__;

/** Storage key of the bearer token. */
export const TOKEN_KEY = "token";

/** The stored bearer token, read afresh; null when none is stored. */
export function readToken(): string | null {
  const token = localStorage.getItem(TOKEN_KEY);
  return token ? token : null;
}

/** Header map whose insertion order is the order in which the request sends them. */
export type HeaderMap = Record<string, string>;

/** Sets `name` on `headers`, replacing an earlier header of the same name in any letter case. */
function setHeader(headers: HeaderMap, name: string, value: string) {
  const lower = name.toLowerCase();
  for (const existing of Object.keys(headers)) {
    if (existing.toLowerCase() === lower) delete headers[existing];
  }
  headers[name] = value;
}

/**
 * Headers for a request built outside `api`: the authorization header when a token is stored,
 * and the JSON content type only when the request sends a JSON body (never on multipart forms).
 */
export function authHeaders(options: { json?: boolean } = {}): HeaderMap {
  const headers: HeaderMap = {};
  if (options.json) headers["Content-Type"] = "application/json";
  const token = readToken();
  if (token) headers.Authorization = `Bearer ${token}`;
  return headers;
}

/** The failure of a block update refused as stale; its message is "STALE_BLOCK". */
export class StaleBlockError extends Error {
  /** The block's stamp on the service, when the service sent it. */
  declare currentUpdatedAt?: string;
  constructor(currentUpdatedAt?: string) {
    super("STALE_BLOCK");
    this.name = "StaleBlockError";
    if (currentUpdatedAt !== undefined) this.currentUpdatedAt = currentUpdatedAt;
  }
}

/** True when `error` is a stale-block refusal (the only error text screens test for). */
export function isStaleBlock(error: unknown): error is StaleBlockError {
  return error instanceof Error && error.message === "STALE_BLOCK";
}

/**
 * Percent-encodes a file name or DOI as one path segment. Empty, "." and ".." are refused:
 * URL parsing would collapse them (even encoded) and the request would reach another endpoint.
 */
export function encodeSegment(value: string): string {
  if (value === "" || value === "." || value === "..") {
    throw new Error(`Invalid path segment: "${value}"`);
  }
  return encodeURIComponent(value);
}

/** Options of `apiRequest`: the method (GET when absent), a body and extra headers. */
export interface ApiRequestOptions {
  method?: string;
  body?: BodyInit | null;
  headers?: HeaderMap;
}

function isSuccess(status: number) {
  return status >= 200 && status <= 299;
}

/**
 * Sends `API_BASE + path` with the JSON content type, the stored token and the caller's headers
 * (in that order, later ones replacing earlier ones), fails with "API error: {status}" outside
 * 200-299 and otherwise yields the parsed JSON body (an empty body fails with the parser's error).
 */
export async function apiRequest<T = unknown>(path: string, options: ApiRequestOptions = {}): Promise<T> {
  const token = readToken();
  const headers: HeaderMap = { "Content-Type": "application/json" };
  if (token) setHeader(headers, "Authorization", `Bearer ${token}`);
  for (const [name, value] of Object.entries(options.headers ?? {})) setHeader(headers, name, value);
  const init: RequestInit = { method: options.method ?? "GET", headers };
  if (options.body !== undefined) init.body = options.body;
  const response = await fetch(API_BASE + path, init);
  if (!isSuccess(response.status)) throw new Error(`API error: ${response.status}`);
  return JSON.parse(await response.text()) as T;
}

function jsonBody(value: unknown): string {
  return JSON.stringify(value);
}

/** Sends a multipart form with only the authorization header; any refusal is "Upload failed". */
async function uploadForm<T>(path: string, file: File): Promise<T> {
  const form = new FormData();
  form.append("file", file, file.name);
  const response = await fetch(API_BASE + path, { method: "POST", headers: authHeaders(), body: form });
  if (!isSuccess(response.status)) throw new Error("Upload failed");
  return JSON.parse(await response.text()) as T;
}

/** The service API client; each operation sends one request. */
export const api = {
  // Papers, sections, blocks, references.
  listPapers: () => apiRequest<PaperSummary[]>("/papers"),
  createPaper: (title: string) =>
    apiRequest<{ id: string } & Record<string, unknown>>("/papers", { method: "POST", body: jsonBody({ title }) }),
  getPaper: <P = unknown>(id: string) => apiRequest<P>(`/papers/${id}`),
  updatePaper: (id: string, fields: Record<string, unknown>) =>
    apiRequest(`/papers/${id}`, { method: "PATCH", body: jsonBody(fields) }),
  deletePaper: (id: string) => apiRequest(`/papers/${id}`, { method: "DELETE" }),
  addSection: (
    id: string,
    section: { num: string; title: string; content: string; order: number; level: number },
  ) => apiRequest<CreatedSection>(`/papers/${id}/sections`, { method: "POST", body: jsonBody(section) }),
  updateSection: (id: string, sectionId: string, changes: { content?: string; title?: string }) =>
    apiRequest(`/papers/${id}/sections/${sectionId}`, { method: "PATCH", body: jsonBody(changes) }),
  reorderSections: (id: string, orderedIds: string[]) =>
    apiRequest(`/papers/${id}/sections/order`, { method: "PUT", body: jsonBody({ orderedIds }) }),
  deleteSection: (id: string, sectionId: string) =>
    apiRequest(`/papers/${id}/sections/${sectionId}`, { method: "DELETE" }),
  addBlock: <B = unknown>(id: string, sectionId: string, blockType: string) =>
    apiRequest<B>(`/papers/${id}/blocks`, { method: "POST", body: jsonBody({ sectionId, blockType }) }),
  /** PATCH of a block; a 409 fails with "STALE_BLOCK" carrying the service's `currentUpdatedAt`. */
  async updateBlock(
    paperId: string,
    blockId: string,
    changes: { caption?: string; data?: unknown; expectedUpdatedAt?: string },
  ): Promise<UpdatedBlockAnswer> {
    const headers: HeaderMap = { "Content-Type": "application/json" };
    const token = readToken();
    if (token) headers.Authorization = `Bearer ${token}`;
    const response = await fetch(`${API_BASE}/papers/${paperId}/blocks/${blockId}`, {
      method: "PATCH",
      headers,
      body: jsonBody(changes),
    });
    if (response.status === 409) {
      let answer: unknown = {};
      try {
        answer = JSON.parse(await response.text());
      } catch {
        answer = {};
      }
      const current =
        answer !== null && typeof answer === "object" ? (answer as Record<string, unknown>).currentUpdatedAt : undefined;
      throw new StaleBlockError(typeof current === "string" ? current : undefined);
    }
    if (!isSuccess(response.status)) throw new Error(`API error: ${response.status}`);
    return JSON.parse(await response.text()) as UpdatedBlockAnswer;
  },
  deleteBlock: (id: string, blockId: string) => apiRequest(`/papers/${id}/blocks/${blockId}`, { method: "DELETE" }),
  updateReference: <R = unknown>(id: string, refId: string, fields: Record<string, unknown>) =>
    apiRequest<R>(`/papers/${id}/refs/${refId}`, { method: "PATCH", body: jsonBody(fields) }),
  verifyDOI: async (doi: string) => apiRequest<VerifiedDoi>(`/references/verify/${encodeSegment(doi)}`),

  // Project files.
  listProjectFiles: (id: string) => apiRequest<ProjectFileList>(`/papers/${id}/files`),
  uploadProjectFile: <T = unknown>(paperId: string, file: File) => uploadForm<T>(`/papers/${paperId}/files/upload`, file),
  renameProjectFile: async (id: string, name: string, newName: string) =>
    apiRequest(`/papers/${id}/files/${encodeSegment(name)}`, { method: "PATCH", body: jsonBody({ newName }) }),
  deleteProjectFile: async (id: string, name: string) =>
    apiRequest(`/papers/${id}/files/${encodeSegment(name)}`, { method: "DELETE" }),
  getFileContent: async (id: string, name: string) =>
    apiRequest<FileContentAnswer>(`/papers/${id}/files/${encodeSegment(name)}/content`),
  saveFileContent: async (id: string, name: string, content: string) =>
    apiRequest(`/papers/${id}/files/${encodeSegment(name)}/content`, { method: "PUT", body: jsonBody({ content }) }),
  /** Fetches a file's bytes and yields a local object address; the caller revokes it when done. */
  async getFileRawBlobUrl(paperId: string, name: string): Promise<string> {
    const response = await fetch(`${API_BASE}/papers/${paperId}/files/${encodeSegment(name)}/raw`, {
      headers: authHeaders(),
    });
    if (!isSuccess(response.status)) throw new Error(`Preview failed: ${response.status}`);
    return URL.createObjectURL(await response.blob());
  },

  // Writing agent.
  getConversation: <T = ConversationAnswer>(paperId: string) => apiRequest<T>(`/ai/conversation/${paperId}`),
  clearConversation: (paperId: string) => apiRequest(`/ai/conversation/${paperId}`, { method: "DELETE" }),
  popLastConversationStub: (paperId: string) =>
    apiRequest(`/ai/conversation/${paperId}/last-stub`, { method: "DELETE" }),
  getRunTrace: <T = unknown>(paperId: string, runId: string) => apiRequest<T>(`/ai/trace/${paperId}/${runId}`),
  transform: (text: string) => apiRequest<TransformAnswer>("/ai/transform", { method: "POST", body: jsonBody({ text }) }),

  // Export.
  listExportTemplates: <T = ExportTemplateList>() => apiRequest<T>("/export/templates"),

  // Account, profile, keys, sharing.
  updateProfile: (fields: { name: string; institution: string }) =>
    apiRequest("/auth/me", { method: "PATCH", body: jsonBody(fields) }),
  getProfile: <T = unknown>() => apiRequest<T>("/profile"),
  saveProfile: (profile: unknown) => apiRequest("/profile", { method: "PUT", body: jsonBody(profile) }),
  profileLookup: (query: string) =>
    apiRequest<ProfileLookupAnswer>("/profile/lookup", { method: "POST", body: jsonBody({ query }) }),
  profileGenerate: <P = unknown>(input: { name: string; institution: string; papers: unknown[] }) =>
    apiRequest<ProfileGenerateAnswer<P>>("/profile/generate", { method: "POST", body: jsonBody(input) }),
  profileUpload: (file: File) => uploadForm<{ title?: string } & Record<string, unknown>>("/profile/upload", file),
  listApiKeys: () => apiRequest<ApiKeyList>("/keys"),
  createApiKey: (name: string) => apiRequest<ApiKeyCreated>("/keys", { method: "POST", body: jsonBody({ name }) }),
  revokeApiKey: (id: string) => apiRequest(`/keys/${id}`, { method: "PATCH" }),
  deleteApiKey: (id: string) => apiRequest(`/keys/${id}`, { method: "DELETE" }),
  getApiLogs: () => apiRequest<ApiLogList>("/keys/logs/all"),
  /** A shared paper; never carries the token, even for a signed-in user. */
  async getSharedPaper<T = unknown>(id: string): Promise<T> {
    const response = await fetch(`${API_BASE}/shared/${id}`, { headers: { "Content-Type": "application/json" } });
    if (!isSuccess(response.status)) throw new Error(`API error: ${response.status}`);
    return JSON.parse(await response.text()) as T;
  },
};
