/**
 * Shapes of the service's answers that more than one screen reads. Service records keep the
 * service's snake-case names; the paper document model lives with the editor.
 */

/** The signed-in user's record as the service sends it under `user`. */
export interface UserRecord {
  id: string;
  name: string;
  email: string;
  institution: string;
}

/** One entry of `GET /papers`. */
export interface PaperSummary {
  id: string;
  title: string;
  status: string;
  word_count?: number;
  updated_at: string;
  created_at?: string;
  [field: string]: unknown;
}

/** Answer of `POST /papers/{id}/sections`. */
export interface CreatedSection {
  id: string;
  [field: string]: unknown;
}

/** Answer of a successful block update. */
export interface UpdatedBlockAnswer {
  updatedAt?: string;
  [field: string]: unknown;
}

/** Answer of `GET /references/verify/{doi}`. */
export interface VerifiedDoi {
  title?: string;
  authors?: unknown;
  year?: number | string;
  journal?: string;
  [field: string]: unknown;
}

/** One file attached to a paper on the service. */
export interface ProjectFile {
  name: string;
  size?: number;
  [field: string]: unknown;
}

/** Answer of `GET /papers/{id}/files`. */
export interface ProjectFileList {
  projectFiles: ProjectFile[];
}

/** Answer of `GET /papers/{id}/files/{name}/content`. */
export interface FileContentAnswer {
  content: string;
}

/** Answer of `GET /ai/conversation/{paperId}`. */
export interface ConversationAnswer {
  turns: unknown[];
}

/** Answer of `POST /ai/transform`: `result`, else `text`. */
export interface TransformAnswer {
  result?: string;
  text?: string;
}

/** Answer of `GET /export/templates`. */
export interface ExportTemplateList {
  templates: unknown[];
}

/** Answer of `POST /profile/lookup`. */
export interface ProfileLookupAnswer {
  name?: string;
  institution?: string;
  papers?: unknown[];
}

/** Answer of `POST /profile/generate`. */
export interface ProfileGenerateAnswer<P = unknown> {
  profile: P;
}

/** One API key as `GET /keys` lists it. */
export interface ApiKeyRecord {
  id: string;
  name: string;
  prefix?: string;
  key_prefix?: string;
  created_at: string;
  last_used_at?: string | null;
  revoked?: boolean | number;
  [field: string]: unknown;
}

/** Answer of `GET /keys`. */
export interface ApiKeyList {
  keys: ApiKeyRecord[];
}

/** Answer of `POST /keys`: the full key, shown once. */
export interface ApiKeyCreated {
  key: string;
  [field: string]: unknown;
}

/** Answer of `GET /keys/logs/all`. */
export interface ApiLogList {
  logs: Record<string, unknown>[];
}
